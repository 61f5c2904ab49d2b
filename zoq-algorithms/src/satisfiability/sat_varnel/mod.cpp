// Placeholder until the solver lands.
#include "satisfiability/sat_varnel/mod.h"
#include <cstdio>
namespace zoq_algorithms::satisfiability::sat_varnel {
zoq_error *solve_challenge(const zoq_challenge *, void *, const zoq_save_solution_table *, const zoq::json::object *) { return nullptr; }
void help() { std::fputs("No help information available.\n", stdout); }
}
