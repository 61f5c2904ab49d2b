// The shape of a challenge's input, measured once per solve: what decides
// which layout of the walk state serves it (each layout says whether it
// fits, walk_state.h) and how much room set-up reserves.
#pragma once

#include <cstdint>

#include "containers/vec.h"
#include "satisfiability/walk/clause_slots.h"
#include "satisfiability/walk/fuel_bound_target.h"
#include "zoq/plugin_abi.h"

namespace zoq_algorithms::satisfiability::walk {

// The most occurrences of one literal that the shape tells apart: a layout
// with one-byte break counts takes inputs up to here.
constexpr std::uint64_t occurrence_count_cap = 255;

// Whether measure_input counts the occurrences of each literal.  Not on the
// fuel-bound target (aarch64): the layout the count admits saves cache
// misses, which cost no fuel, and the count costs a pass over the literals.
// Nor below `occurrence_count_min_variables`, where the walk state stays
// close to the core anyway and the passes would only add to set-up.
constexpr bool counts_occurrences = !fuel_bound_target;

constexpr std::uint64_t occurrence_count_min_variables = std::uint64_t{1} << 16;

// Above every count: occurrences not counted.
constexpr std::uint64_t occurrences_not_counted = ~std::uint64_t{0};

struct input_shape {
    std::uint64_t num_variables = 0;
    std::uint64_t clause_count = 0;
    std::uint64_t literal_count = 0;   // over all input clauses
    std::uint64_t longest_clause = 0;  // literals, before simplification
    // The most input clauses that name one literal, repeats within a clause
    // included (at least what any working clause's occurrence list holds),
    // and occurrence_count_cap + 1 for any count above the cap.
    std::uint64_t most_occurrences = occurrences_not_counted;
};

namespace input_shape_detail {

// Counts only for inputs that a layout with one-byte counts can take in
// every other respect: clauses of at most three literals over at most
// the packed slots' variable limit, which bounds the counters' memory, and at
// least `occurrence_count_min_variables`.
// Literals out of range are left to simplification, which rejects them.
inline void count_occurrences(const zoq_challenge &challenge, input_shape &shape) {
    if (shape.longest_clause > 3 || shape.num_variables > packed_slots::variable_limit ||
        shape.num_variables < occurrence_count_min_variables)
        return;
    const std::uint64_t n = shape.num_variables;
    // One saturating byte per literal code (2v, 2v + 1 for 0-based v).
    zoq::vec<std::uint8_t> counts = zoq::vec<std::uint8_t>::filled(2 * n, 0);
    std::uint8_t *count = counts.data();
    const zoq_list *clauses = static_cast<const zoq_list *>(challenge.clauses.data);
    std::uint64_t most = 0;
    for (std::uint64_t c = 0; c < shape.clause_count; ++c) {
        const auto *literals = static_cast<const std::int32_t *>(clauses[c].data);
        for (std::uint64_t k = 0; k < clauses[c].length; ++k) {
            const std::int64_t literal = literals[k];
            const std::uint64_t variable =
                static_cast<std::uint64_t>(literal < 0 ? -literal : literal);
            if (variable == 0 || variable > n) continue;
            const std::uint64_t code = 2 * (variable - 1) + (literal < 0 ? 1 : 0);
            if (count[code] == occurrence_count_cap) {
                shape.most_occurrences = occurrence_count_cap + 1;
                return;
            }
            const std::uint8_t now = ++count[code];
            if (now > most) most = now;
        }
    }
    shape.most_occurrences = most;
}

}  // namespace input_shape_detail

// One pass over the clause headers, and where counts_occurrences says so one
// over the literals of short-clause inputs.
inline input_shape measure_input(const zoq_challenge &challenge) {
    const zoq_list *clauses = static_cast<const zoq_list *>(challenge.clauses.data);
    input_shape shape;
    shape.num_variables = challenge.num_variables;
    shape.clause_count = challenge.clauses.length;
    for (std::uint64_t c = 0; c < shape.clause_count; ++c) {
        const std::uint64_t length = clauses[c].length;
        shape.literal_count += length;
        if (length > shape.longest_clause) shape.longest_clause = length;
    }
    if constexpr (counts_occurrences) input_shape_detail::count_occurrences(challenge, shape);
    return shape;
}

}  // namespace zoq_algorithms::satisfiability::walk
