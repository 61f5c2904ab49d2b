// A formula as the host holds it: its own copy of the clauses, independent
// of the buffers it lays out for the plug-in, so reported assignments can be
// checked against what was asked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zoq_host {

struct cnf_formula {
    std::uint64_t num_variables = 0;
    std::vector<std::vector<std::int32_t>> clauses;
};

// True when `assignment` (one byte per variable, 0 or 1, variable 1 first)
// has exactly num_variables entries, holds only 0 and 1, and satisfies every
// clause.  A literal naming a variable beyond the assignment satisfies
// nothing.
bool satisfies(const cnf_formula &formula, const std::vector<std::uint8_t> &assignment);

// '0'/'1' per variable, variable 1 first; '?' marks a byte that is neither.
std::string assignment_text(const std::vector<std::uint8_t> &assignment);

}  // namespace zoq_host
