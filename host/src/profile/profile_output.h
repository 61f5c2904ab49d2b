// What `zoq profile` shows of a fuel profile: the functions by self fuel
// (demangled), their inclusive fuel and calls, as a table, as JSON, and in
// the callgrind format that callgrind_annotate and KCachegrind read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "profile/profile_data.h"

namespace zoq_host {

struct function_summary {
    const profile_function *function = nullptr;
    std::string name;  // demangled
    std::uint64_t self_fuel = 0;
    // Self fuel and the fuel of every call it made, recursive calls of
    // itself excepted (their fuel is in the outer call already).
    std::uint64_t inclusive_fuel = 0;
    std::uint64_t calls = 0;  // entries into the function
};

struct profile_summary {
    std::uint64_t total_fuel = 0;             // what the plug-in's counters charged
    std::uint64_t self_fuel = 0;              // the functions' self fuel added up
    std::vector<function_summary> functions;  // most self fuel first
};

// `total_fuel` is the fuel the call charged by the plug-in's own counters.
profile_summary summarize(const fuel_profile &profile, std::uint64_t total_fuel);

std::string demangle(const std::string &linkage_name);

// The top `top` functions by self fuel, with share, inclusive fuel and
// calls, and the total.
std::string profile_table(const profile_summary &summary, std::size_t top);

// {"total_fuel", "functions": [{"name", "linkage_name", "file", "self_fuel",
// "inclusive_fuel", "calls", "lines": [{"file", "line", "fuel"}],
// "call_sites": [{"file", "line", "callee", "calls", "inclusive_fuel"}]}]},
// every function that ran, most self fuel first.
std::string profile_json(const profile_summary &summary);

// The callgrind format: event Fuel, positions by line, call edges with the
// fuel charged while they ran.
std::string profile_callgrind(const profile_summary &summary, const std::string &command);

}  // namespace zoq_host
