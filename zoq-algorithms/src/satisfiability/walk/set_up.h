// What every search starts from: the layout of the walk state that fits the
// input, and the set-up that builds it (the generator seeded, the clauses
// simplified, the starting assignment drawn).
//
// Clause indices, literal positions and counts are 32 bits wide whenever the
// challenge's clause and literal counts fit, and 64 bits otherwise; clauses
// of two and three literals over at most 2^20 variables take the compact
// layout, half the memory per clause.  Every layout gives the same search.
#pragma once

#include <cstdint>
#include <utility>

#include "rng/chacha12_rng.h"
#include "satisfiability/walk/input_shape.h"
#include "satisfiability/walk/walk_state.h"
#include "zoq/plugin_abi.h"

namespace zoq_algorithms::satisfiability::walk {

template <typename... layouts>
struct layout_list {};

// Every layout, the most compact first: a solve takes the first that fits.
using solver_layouts = layout_list<compact_byte_count_layout, compact_layout,
                                   general_layout<std::uint32_t>, general_layout<std::uint64_t>>;

// What set-up hands to the search: the generator, and the walk state unless
// simplification found the clauses contradictory.
template <typename layout>
struct search_start {
    zoq::rng::chacha12_rng rng;
    bool conflict = false;
    walk_state<layout> state;
};

// Seeds the generator, simplifies, draws the starting assignment and builds
// the walk state.  `shape` is the challenge's, and `layout` fits it.  Defined
// for each of `solver_layouts`.
template <typename layout>
search_start<layout> set_up(const zoq_challenge &challenge, const input_shape &shape);

namespace solver_detail {

template <typename visitor, typename first, typename... rest>
decltype(auto) visit_first_fitting(const input_shape &shape, visitor &&visit,
                                   layout_list<first, rest...>) {
    if constexpr (sizeof...(rest) == 0) {
        // The last layout serves every input.
        return visit.template operator()<first>();
    } else {
        if (first::fits(shape)) return visit.template operator()<first>();
        return visit_first_fitting(shape, std::forward<visitor>(visit), layout_list<rest...>{});
    }
}

}  // namespace solver_detail

// Calls `visit.template operator()<layout>()` with the first of
// `solver_layouts` that fits `shape`, and returns what it returns.
template <typename visitor>
decltype(auto) with_layout_for(const input_shape &shape, visitor &&visit) {
    return solver_detail::visit_first_fitting(shape, std::forward<visitor>(visit),
                                              solver_layouts{});
}

}  // namespace zoq_algorithms::satisfiability::walk
