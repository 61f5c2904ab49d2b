// sat_varnel: WalkSAT with break-count scoring and noise one half, after a
// simplification of the clause set by unit propagation.
#pragma once

#include <cstdint>

#include "json/value.h"
#include "satisfiability/walk/search_outcome.h"
#include "zoq/plugin_abi.h"

namespace zoq_algorithms::satisfiability::sat_varnel {

// Reports an all-false assignment, simplifies, searches, and reports the
// assignment once every clause is satisfied.  `hyperparameters` is null when
// the host passed no text; the solver reads no key of it.  Returns null.
zoq_error *solve_challenge(const zoq_challenge *challenge, void *save_solution_context,
                           const zoq_save_solution_table *save_solution_table,
                           const zoq::json::object *hyperparameters);

// Prints "No help information available.\n" on standard output.
void help();

// solve_challenge, also telling how the search ended.
walk::search_outcome solve(const zoq_challenge &challenge, void *save_solution_context,
                           const zoq_save_solution_table &save_solution_table);

}  // namespace zoq_algorithms::satisfiability::sat_varnel
