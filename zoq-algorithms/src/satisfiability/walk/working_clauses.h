// The clause set the solver works on, stored flat.
//
// Inside the solver a literal is a code, 2v for the positive literal of the
// 0-based variable v and 2v + 1 for its negation, so that one array indexed
// by code serves both polarities.  A variable named by a signed 32-bit
// literal is at most 2^31 - 1, so every code fits 32 bits.
//
// All clauses lie back to back in one array; clause i is
// literals[starts[i] .. starts[i + 1]).  `index_t` is the width of clause
// indices, literal positions and counts: 32 bits whenever the instance fits,
// which halves the memory the search walks through.
#pragma once

#include <cstdint>

#include "containers/vec.h"

namespace zoq_algorithms::satisfiability::walk {

using literal_code = std::uint32_t;

constexpr literal_code positive_code(std::uint32_t variable) noexcept { return variable << 1; }
constexpr std::uint32_t variable_of(literal_code code) noexcept { return code >> 1; }
constexpr bool is_negative(literal_code code) noexcept { return (code & 1u) != 0; }

// Values of the per-variable forced flag that simplification keeps.
enum : std::uint8_t { not_forced = 0, forced_true = 1, forced_false = 2 };

template <typename index_t>
struct working_clauses {
    zoq::vec<literal_code> literals;  // room for every input literal
    zoq::vec<index_t> starts;         // room for every input clause, plus one
    std::uint64_t clause_count = 0;   // clauses in use; starts[0 .. clause_count] are valid

    const literal_code *begin_of(std::uint64_t clause) const noexcept {
        return literals.data() + starts.data()[clause];
    }
    const literal_code *end_of(std::uint64_t clause) const noexcept {
        return literals.data() + starts.data()[clause + 1];
    }
};

}  // namespace zoq_algorithms::satisfiability::walk
