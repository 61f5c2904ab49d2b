// The weights with which a step picks among its clause's variables: for a
// break count b, (eps / (eps + b))^cb, the break-only polynomial, as a
// fixed-point integer.
//
// Set-up computes one weight per break count that can occur (up to the
// longest occurrence list) into a table, so that a step reads a weight
// where it would otherwise raise a number to a power.  The weights are
// integers, and the arithmetic that makes them is IEEE basic operations
// alone (no library power or logarithm, whose last bits differ between
// C libraries, and no fused multiply-add), so every target builds the same
// table and a seed leads to the same flips on each.
#pragma once

#include <cstdint>

#include "containers/vec.h"
#include "satisfiability/sat_probsat/search_parameters.h"

namespace zoq_algorithms::satisfiability::sat_probsat {

// The weight of break count 0 is 2^weight_bits (times eps^cb / eps^cb); any
// weight is at least 1, so a clause always has a variable to pick, and
// three of them sum to below 2^32.
inline constexpr std::uint32_t weight_bits = 24;

// The weight of break count `breaks`.
std::uint32_t break_weight(const search_parameters &parameters, std::uint64_t breaks) noexcept;

// break_weight for each count 0 .. largest_break.
zoq::vec<std::uint32_t> break_weight_table(const search_parameters &parameters,
                                           std::uint64_t largest_break);

}  // namespace zoq_algorithms::satisfiability::sat_probsat
