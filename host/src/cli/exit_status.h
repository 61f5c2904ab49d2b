// The `zoq` command's exit statuses, the same for every subcommand, and
// those that `solve --format competition` and `evaluate` add.
#pragma once

namespace zoq_cli {

// The command did what it was asked; for solve, the plug-in's call
// returned normally (status ok), whether or not a save satisfies every
// clause.
constexpr int exit_completed = 0;
// The call did not complete (error, fuel_exhausted, crashed, memory_limit,
// time_limit, killed), or output could not be written.
constexpr int exit_not_completed = 1;
// Bad usage or bad input: nothing was run.
constexpr int exit_bad_input = 2;
// As SAT solvers exit with `--format competition`: a save satisfies every
// clause, or the host's unit propagation refutes the formula.
constexpr int exit_satisfiable = 10;
constexpr int exit_unsatisfiable = 20;

constexpr char exit_status_table[] =
    "Exit status:\n"
    "  0   done; for solve: the plug-in's call returned normally (status ok),\n"
    "      whether or not a reported assignment satisfies every clause; with\n"
    "      --format competition: no answer (s UNKNOWN), whatever the status\n"
    "  1   the call did not complete (status error, fuel_exhausted, crashed,\n"
    "      memory_limit, time_limit or killed), or output could not be written;\n"
    "      for evaluate: the runner failed, or runs were killed from outside\n"
    "  2   bad usage or bad input; nothing was run\n"
    "  10  solve --format competition: s SATISFIABLE (a save satisfies every clause)\n"
    "  20  solve --format competition: s UNSATISFIABLE (unit propagation refutes\n"
    "      the formula)\n"
    "  128+N  evaluate stopped by signal N (SIGINT, SIGTERM); the same command\n"
    "      resumes it\n";

}  // namespace zoq_cli
