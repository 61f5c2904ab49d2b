// The remainder of a decimation: the formula that the walk takes once the
// surveys have vanished.
#pragma once

#include <cstdint>

#include "containers/vec.h"
#include "satisfiability/sat_probsat/survey_decimation.h"
#include "zoq/plugin_abi.h"

namespace zoq_algorithms::satisfiability::sat_probsat {

// What the walk is left with after a decimation that ended `trivial`: the
// clauses with no true literal under the fixed values, each cut down to its
// free literals, over the free variables that occur in them, numbered from
// 1 in the order of their first occurrence.
struct remainder_formula {
    zoq::vec<zoq::vec<std::int32_t>> clauses;
    // The challenge's variable (0-based) of each remainder variable.
    zoq::vec<std::uint32_t> original_of;

    // The remainder as a challenge with `seed`, borrowing the clauses.
    zoq_challenge as_challenge(const std::uint8_t (&seed)[32]) const noexcept {
        zoq_challenge challenge{*clauses.as_list(), {}, original_of.size()};
        for (int byte = 0; byte < 32; ++byte) challenge.seed[byte] = seed[byte];
        return challenge;
    }
};

remainder_formula remainder_of(const zoq_challenge &challenge,
                               const zoq::vec<std::uint8_t> &values);

// Faults, naming the first clause that disagrees, unless `remainder` is
// what remainder_of gives: in order, each clause of `challenge` that no
// value of `values` satisfies, cut down to its free literals, none of them
// left empty (no fixed value falsifies a clause), over free variables
// numbered from 1 in the order of their first occurrence.
void check_remainder(const zoq_challenge &challenge, const zoq::vec<std::uint8_t> &values,
                     const remainder_formula &remainder);

}  // namespace zoq_algorithms::satisfiability::sat_probsat
