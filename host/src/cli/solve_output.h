// How `zoq solve` prints an outcome: a summary for people, or one JSON
// object for programs.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>

#include "library/cnf_formula.h"
#include "library/solve_run.h"

namespace zoq_cli {

// `plugin_path` is the plug-in that solved: when it is a known plug-in's
// file, the summary names that plug-in's flip limit.
std::string summary_report(const zoq_host::cnf_formula &formula,
                           const zoq_host::solve_outcome &outcome, const std::string &plugin_path);

// The SAT competition's output, for scripts written for SAT solvers:
// "s SATISFIABLE" and the last satisfying save as "v" lines ending in 0;
// "s UNSATISFIABLE" when the host's unit propagation refutes the formula
// (a proof, whatever became of the call); else "s UNKNOWN".  "c" lines say
// why where nothing was solved.  With the exit status SAT solvers give
// (exit_status.h): 10, 20, or 0 for no answer.
struct competition_output {
    std::string text;
    int exit_status;
};
competition_output competition_report(const zoq_host::cnf_formula &formula,
                                      const zoq_host::solve_outcome &outcome,
                                      const std::string &plugin_path);

// The index of the last save that satisfies every clause, if any.
std::optional<std::size_t> last_satisfying_save(const zoq_host::solve_outcome &outcome);

// {"status", "error", "saves", "satisfied", "fuel_remaining", "fuel_used",
//  "runtime_signature" (a decimal string), "curr_memory_usage",
//  "total_memory_usage", "max_memory_usage", "peak_bytes_held", "seconds",
//  "cpu_seconds"}, from the fields a results file's rows have too
// (results_format.h); counters the host could not read (the process died)
// are null.  Written to `stream` piece by piece, so that no save is held a
// second time as text; false, said on standard error, when that fails.
bool write_json_report(std::FILE *stream, const zoq_host::solve_outcome &outcome);

}  // namespace zoq_cli
