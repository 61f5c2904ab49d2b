// How long the search runs before it gives up: a fixed number of flips per
// variable of the challenge, which the host's summary also states.
#pragma once

#include <cstdint>

#include "satisfiability/walk/flip_limit.h"

namespace zoq_algorithms::satisfiability::sat_varnel {

constexpr std::uint64_t flips_per_variable = 35;

// The flip limit: flips_per_variable per variable (walk/flip_limit.h).
inline std::uint64_t max_flips_for(std::uint64_t num_variables) noexcept {
    return walk::flip_limit(flips_per_variable, num_variables);
}

}  // namespace zoq_algorithms::satisfiability::sat_varnel
