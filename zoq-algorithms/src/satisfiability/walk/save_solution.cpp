/*
 * Moves the assignment into a local Solution and passes it to the host's callable.
 */
#include "satisfiability/walk/save_solution.h"

#include "error_value.h"
#include "satisfiability/records.h"

namespace zoq_algorithms::satisfiability::walk {

void save_solution(zoq::vec<std::uint8_t> &&values, void *save_solution_context,
                   const zoq_save_solution_table &save_solution_table) {
    zoq_challenges::satisfiability::Solution solution;
    solution.variables = std::move(values);
    // `solution` dies on return, so the host must copy what it keeps.
    zoq::release_error(save_solution_table.invoke(save_solution_context, solution.as_abi()));
}

}  // namespace zoq_algorithms::satisfiability::walk
