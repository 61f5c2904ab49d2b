// Literal codes as decimation and its remainder read the challenge's
// clauses: the walk state's coding, 2v for variable v (0-based) positive and
// 2v + 1 negated, so that a code's negation is code ^ 1 and its variable
// code >> 1.
#pragma once

#include <cstdint>
#include <limits>

namespace zoq_algorithms::satisfiability::sat_probsat {

constexpr std::uint32_t code_of(std::int32_t literal) noexcept {
    const auto magnitude =
        static_cast<std::uint32_t>(literal < 0 ? -static_cast<std::int64_t>(literal) : literal);
    return 2 * (magnitude - 1) + (literal < 0 ? 1u : 0u);
}

// The value a literal code makes true of its variable.
constexpr std::uint8_t value_making_true(std::uint32_t code) noexcept { return (code & 1) ? 0 : 1; }

// No clause, edge or variable: decimation takes only inputs whose indices
// stay below it.
inline constexpr std::uint32_t no_index = std::numeric_limits<std::uint32_t>::max();

}  // namespace zoq_algorithms::satisfiability::sat_probsat
