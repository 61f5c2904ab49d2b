// Reporting an assignment to the host through the save-solution callable.
#pragma once

#include <cstdint>

#include "containers/vec.h"
#include "zoq/plugin_abi.h"

namespace zoq_algorithms::satisfiability::walk {

// Lends `values` (one 0/1 byte per variable) to the host as a Solution for
// the duration of one invoke call, then releases them.  An error that the
// host returns is released at once and otherwise ignored: a failed save
// never ends the solve.
void save_solution(zoq::vec<std::uint8_t> &&values, void *save_solution_context,
                   const zoq_save_solution_table &save_solution_table);

}  // namespace zoq_algorithms::satisfiability::walk
