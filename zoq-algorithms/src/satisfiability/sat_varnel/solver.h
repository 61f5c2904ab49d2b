// sat_varnel's solve after its initial report, in a chosen layout of the walk
// state (walk/set_up.h): set-up, then the WalkSAT search.
#pragma once

#include "satisfiability/walk/input_shape.h"
#include "satisfiability/walk/search_outcome.h"
#include "satisfiability/walk/set_up.h"
#include "zoq/plugin_abi.h"

namespace zoq_algorithms::satisfiability::sat_varnel {

// Set-up, then the search, saving the assignment when the search solves the
// instance.  The initial all-false report is the caller's.  Defined for each
// of `walk::solver_layouts`.
template <typename layout>
walk::search_outcome solve_after_initial_save(const zoq_challenge &challenge,
                                              const walk::input_shape &shape,
                                              void *save_solution_context,
                                              const zoq_save_solution_table &save_solution_table);

}  // namespace zoq_algorithms::satisfiability::sat_varnel
