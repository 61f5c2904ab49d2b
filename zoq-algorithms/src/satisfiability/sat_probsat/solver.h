// The sat_probsat solve: the walk core's set-up (simplification, the starting
// assignment and the walk state, in the layout that fits the input), then
// the probSAT search.
#pragma once

#include <cstdint>

#include "satisfiability/sat_probsat/search_parameters.h"
#include "satisfiability/walk/search_outcome.h"
#include "zoq/plugin_abi.h"

namespace zoq_algorithms::satisfiability::sat_probsat {

// Reports an all-false assignment, simplifies, searches with `parameters`,
// and reports the assignment as soon as every clause is satisfied.
walk::search_outcome solve(const zoq_challenge &challenge, const search_parameters &parameters,
                           void *save_solution_context,
                           const zoq_save_solution_table &save_solution_table);

}  // namespace zoq_algorithms::satisfiability::sat_probsat
