// sat_probsat: probSAT's break-only polynomial search (probsat_search.h)
// after the walk core's simplification by unit propagation, with its
// parameters read from the hyperparameters (search_parameters.h).
#pragma once

#include "json/value.h"
#include "zoq/plugin_abi.h"

namespace zoq_algorithms::satisfiability::sat_probsat {

// Reads the hyperparameters (null: none given), then solves.  Returns null,
// or an error value naming the hyperparameter it refuses, before any report.
zoq_error *solve_challenge(const zoq_challenge *challenge, void *save_solution_context,
                           const zoq_save_solution_table *save_solution_table,
                           const zoq::json::object *hyperparameters);

// Prints the algorithm and its hyperparameters on standard output.
void help();

}  // namespace zoq_algorithms::satisfiability::sat_probsat
