// A fuel profile as the profiling build of the plug-in counted it
// (zoq/profile_tables.h): per metered function its entries, the fuel of
// each source line and the calls of each call site with the fuel they
// charged.  Functions are keyed by linkage name; records of one name (an
// inline function defined in several units) are added up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zoq/profile_tables.h"

namespace zoq_host {

struct profile_line {
    std::string file;
    std::uint64_t line = 0;
    std::uint64_t fuel = 0;
};

struct profile_call_site {
    std::string file;
    std::uint64_t line = 0;
    std::string callee;  // linkage name; empty for an indirect call
    std::uint64_t calls = 0;
    std::uint64_t fuel = 0;  // charged while these calls ran
};

struct profile_function {
    std::string name;  // linkage name
    std::string file;
    std::uint64_t line = 0;
    std::uint64_t entries = 0;
    std::vector<profile_line> lines;            // only lines that charged
    std::vector<profile_call_site> call_sites;  // only sites that were called

    std::uint64_t self_fuel() const;
};

struct fuel_profile {
    std::vector<profile_function> functions;  // only functions that ran, by name
};

// Reads the table of a loaded profiling build; raises std::runtime_error
// when a record is not of this layout.
fuel_profile read_profile_table(const zoq_profile_table &table);

// The profile as text and back, to carry it from the solve process to the
// caller; from_wire raises std::runtime_error on text it did not make.
std::string profile_to_wire(const fuel_profile &profile);
fuel_profile profile_from_wire(const std::string &text);

}  // namespace zoq_host
