// How long the search runs before it gives up: a fixed number of flips per
// variable of the challenge, which the host's summary also states.
#pragma once

#include <cstdint>

namespace zoq_algorithms::satisfiability::sat_varnel {

constexpr std::uint64_t flips_per_variable = 35;

// The flip limit: flips_per_variable per variable (wrapping), at least 1.
inline std::uint64_t max_flips_for(std::uint64_t num_variables) noexcept {
    const std::uint64_t limit = num_variables * flips_per_variable;
    return limit == 0 ? 1 : limit;
}

}  // namespace zoq_algorithms::satisfiability::sat_varnel
