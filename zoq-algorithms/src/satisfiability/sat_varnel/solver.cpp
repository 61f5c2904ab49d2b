/*
 * Sets up the walk state, searches it and reports a satisfying assignment to the host. Set-up can
 * end the solve early with a conflict; otherwise the search changes the state in place, within a
 * flip limit taken from the variable count.
 */
#include "satisfiability/sat_varnel/solver.h"

#include <tuple>

#include "satisfiability/sat_varnel/flip_limit.h"
#include "satisfiability/sat_varnel/local_search.h"
#include "satisfiability/walk/save_solution.h"
#include "satisfiability/walk/walk_state.h"

namespace zoq_algorithms::satisfiability::sat_varnel {

template <typename layout>
walk::search_outcome solve_after_initial_save(const zoq_challenge &challenge,
                                              const walk::input_shape &shape,
                                              void *save_solution_context,
                                              const zoq_save_solution_table &save_solution_table) {
    walk::search_start<layout> start = walk::set_up<layout>(challenge, shape);
    // No flip was made, and the caller's all-false report stands.
    if (start.conflict) return {walk::search_end::conflict, 0};
    const walk::search_outcome outcome =
        local_search<layout>(start.state, start.rng).run(max_flips_for(challenge.num_variables));
    // An exhausted search saves nothing; its last assignment still leaves some clause false.
    if (outcome.end == walk::search_end::solved)
        walk::save_solution(start.state.assignment(), save_solution_context, save_solution_table);
    return outcome;
}

// The definitions for every layout of the list: instantiating this class
// defines its member, which names, and so instantiates, the function for
// each layout.
template <typename list>
struct definitions;

template <typename... layouts>
struct definitions<walk::layout_list<layouts...>> {
    static constexpr std::tuple functions{&solve_after_initial_save<layouts>...};
};

// A layout used by a caller but absent from this list fails at link time.
template struct definitions<walk::solver_layouts>;

}  // namespace zoq_algorithms::satisfiability::sat_varnel
