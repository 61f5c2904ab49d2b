// The solve after its initial report, at a chosen index width.
//
// Clause indices, literal positions and counts are 32 bits wide whenever the
// challenge's clause and literal counts fit, and 64 bits otherwise; both
// widths give the same solve.
#pragma once

#include <cstdint>

#include "rng/chacha12_rng.h"
#include "satisfiability/sat_varnel/mod.h"
#include "satisfiability/sat_varnel/walk_state.h"
#include "zoq/plugin_abi.h"

namespace zoq_algorithms::satisfiability::sat_varnel {

// Whether every variable index, clause index and literal position of
// `challenge`, and the sentinels above them, fit 32 bits.
bool fits_narrow_indices(const zoq_challenge &challenge) noexcept;

// What set-up hands to the search: the generator, and the walk state unless
// simplification found the clauses contradictory.
template <typename index_t>
struct search_start {
    zoq::rng::chacha12_rng rng;
    bool conflict = false;
    walk_state<index_t> state;
};

// Seeds the generator, simplifies, draws the starting assignment and builds
// the walk state.
template <typename index_t>
search_start<index_t> set_up(const zoq_challenge &challenge);

// Set-up, then the search, saving the assignment when the search solves the
// instance.  The initial all-false report is the caller's.
template <typename index_t>
solve_outcome solve_after_initial_save(const zoq_challenge &challenge, void *save_solution_context,
                                       const zoq_save_solution_table &save_solution_table);

extern template search_start<std::uint32_t> set_up<std::uint32_t>(const zoq_challenge &);
extern template search_start<std::uint64_t> set_up<std::uint64_t>(const zoq_challenge &);
extern template solve_outcome solve_after_initial_save<std::uint32_t>(
    const zoq_challenge &, void *, const zoq_save_solution_table &);
extern template solve_outcome solve_after_initial_save<std::uint64_t>(
    const zoq_challenge &, void *, const zoq_save_solution_table &);

}  // namespace zoq_algorithms::satisfiability::sat_varnel
