#include "satisfiability/sat_varnel/mod.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "containers/vec.h"
#include "fault.h"
#include "satisfiability/sat_varnel/solver.h"
#include "satisfiability/walk/save_solution.h"

namespace zoq_algorithms::satisfiability::sat_varnel {

walk::search_outcome solve(const zoq_challenge &challenge, void *save_solution_context,
                           const zoq_save_solution_table &save_solution_table) {
    // Reported before any clause is read, so the host always holds at least
    // this assignment.  A count of 2^63 or more is a capacity fault here.
    walk::save_solution(zoq::vec<std::uint8_t>::filled(challenge.num_variables, 0),
                        save_solution_context, save_solution_table);
    const walk::input_shape shape = walk::measure_input(challenge);
    return walk::with_layout_for(shape, [&]<typename layout>() {
        return solve_after_initial_save<layout>(challenge, shape, save_solution_context,
                                                save_solution_table);
    });
}

zoq_error *solve_challenge(const zoq_challenge *challenge, void *save_solution_context,
                           const zoq_save_solution_table *save_solution_table,
                           [[maybe_unused]] const zoq::json::object *hyperparameters) {
    solve(*challenge, save_solution_context, *save_solution_table);
    return nullptr;
}

void help() {
    static constexpr char text[] = "No help information available.\n";
    // Flushed at once, so that a failing standard output shows here and not
    // at some later write.
    if (std::fputs(text, stdout) == EOF || std::fflush(stdout) == EOF) {
        const int cause = errno;
        zoq::raise_fault_format(std::source_location::current(), "failed printing to stdout: %s",
                                std::strerror(cause));
    }
}

}  // namespace zoq_algorithms::satisfiability::sat_varnel
