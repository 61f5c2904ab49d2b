// The shape of a challenge's input, measured once per solve: what decides
// which layout of the walk state serves it (each layout says whether it
// fits, walk_state.h) and how much room set-up reserves.
#pragma once

#include <cstdint>

#include "zoq/plugin_abi.h"

namespace zoq_algorithms::satisfiability::sat_varnel {

struct input_shape {
    std::uint64_t num_variables = 0;
    std::uint64_t clause_count = 0;
    std::uint64_t literal_count = 0;   // over all input clauses
    std::uint64_t longest_clause = 0;  // literals, before simplification
};

// One pass over the clause headers; the literals themselves are not read.
inline input_shape measure_input(const zoq_challenge &challenge) noexcept {
    const zoq_list *clauses = static_cast<const zoq_list *>(challenge.clauses.data);
    input_shape shape;
    shape.num_variables = challenge.num_variables;
    shape.clause_count = challenge.clauses.length;
    for (std::uint64_t c = 0; c < shape.clause_count; ++c) {
        const std::uint64_t length = clauses[c].length;
        shape.literal_count += length;
        if (length > shape.longest_clause) shape.longest_clause = length;
    }
    return shape;
}

}  // namespace zoq_algorithms::satisfiability::sat_varnel
