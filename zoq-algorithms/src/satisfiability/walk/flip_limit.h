// How long a walk runs before it gives up: a number of flips per variable
// of what it walks, the one rule of every plug-in's flip limit.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

#include "check.h"

namespace zoq_algorithms::satisfiability::walk {

// `per_variable` (at least 1) flips for each of `num_variables`, and at
// least 1.  A product beyond 64 bits is held at the largest multiple of
// `per_variable` that fits: never a wrapped, smaller limit, and more flips
// than any walk makes.  Without a branch: for a constant `per_variable`, a
// minimum, a product and a maximum, as many operations as the bare product
// and its test for 0.
inline std::uint64_t flip_limit(std::uint64_t per_variable, std::uint64_t num_variables) noexcept {
    ZOQ_ASSERT(per_variable >= 1);
    const std::uint64_t most_variables = std::numeric_limits<std::uint64_t>::max() / per_variable;
    return std::max<std::uint64_t>(std::min(num_variables, most_variables) * per_variable, 1);
}

}  // namespace zoq_algorithms::satisfiability::walk
