// The solve after its initial report, in a chosen layout of the walk state.
//
// Clause indices, literal positions and counts are 32 bits wide whenever the
// challenge's clause and literal counts fit, and 64 bits otherwise; clauses
// of two and three literals over at most 2^20 variables take the compact
// layout, half the memory per clause.  Every layout gives the same solve.
#pragma once

#include <cstdint>

#include "rng/chacha12_rng.h"
#include "satisfiability/sat_varnel/mod.h"
#include "satisfiability/sat_varnel/walk_state.h"
#include "zoq/plugin_abi.h"

namespace zoq_algorithms::satisfiability::sat_varnel {

// Whether every variable index, clause index and literal position of
// `challenge`, and the sentinel entry above them, fit 32 bits.
bool fits_narrow_indices(const zoq_challenge &challenge) noexcept;

// Whether the walk state of `challenge` fits the compact layout: at most
// 2^20 variables, fewer than 2^30 clauses, and no clause of more than three
// literals (simplification only shortens clauses, and leaves none shorter
// than two).
bool fits_compact_layout(const zoq_challenge &challenge) noexcept;

// What set-up hands to the search: the generator, and the walk state unless
// simplification found the clauses contradictory.
template <typename layout>
struct search_start {
    zoq::rng::chacha12_rng rng;
    bool conflict = false;
    walk_state<layout> state;
};

// Seeds the generator, simplifies, draws the starting assignment and builds
// the walk state.
template <typename layout>
search_start<layout> set_up(const zoq_challenge &challenge);

// Set-up, then the search, saving the assignment when the search solves the
// instance.  The initial all-false report is the caller's.
template <typename layout>
solve_outcome solve_after_initial_save(const zoq_challenge &challenge, void *save_solution_context,
                                       const zoq_save_solution_table &save_solution_table);

extern template search_start<general_layout<std::uint32_t>> set_up<general_layout<std::uint32_t>>(
    const zoq_challenge &);
extern template solve_outcome solve_after_initial_save<general_layout<std::uint32_t>>(
    const zoq_challenge &, void *, const zoq_save_solution_table &);
extern template search_start<general_layout<std::uint64_t>> set_up<general_layout<std::uint64_t>>(
    const zoq_challenge &);
extern template solve_outcome solve_after_initial_save<general_layout<std::uint64_t>>(
    const zoq_challenge &, void *, const zoq_save_solution_table &);
extern template search_start<compact_layout> set_up<compact_layout>(
    const zoq_challenge &);
extern template solve_outcome solve_after_initial_save<compact_layout>(
    const zoq_challenge &, void *, const zoq_save_solution_table &);

// Calls `visit.template operator()<layout>()` with the layout whose walk
// state `challenge` fits best, and returns what it returns: the compact
// layout, else 32-bit indices, else 64-bit ones.
template <typename visitor>
decltype(auto) with_layout_for(const zoq_challenge &challenge, visitor &&visit) {
    if (fits_compact_layout(challenge)) return visit.template operator()<compact_layout>();
    if (fits_narrow_indices(challenge))
        return visit.template operator()<general_layout<std::uint32_t>>();
    return visit.template operator()<general_layout<std::uint64_t>>();
}

}  // namespace zoq_algorithms::satisfiability::sat_varnel
