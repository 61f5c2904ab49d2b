// The `zoq` command's exit statuses, the same for every subcommand.
#pragma once

namespace zoq_cli {

// The command did what it was asked; for solve, the plug-in's call
// returned normally (status ok), whether or not a save satisfies every
// clause.
constexpr int exit_completed = 0;
// The call did not complete (error, fuel_exhausted, crashed, memory_limit,
// time_limit), or output could not be written.
constexpr int exit_not_completed = 1;
// Bad usage or bad input: nothing was run.
constexpr int exit_bad_input = 2;

constexpr char exit_status_table[] =
    "Exit status:\n"
    "  0  done; for solve: the plug-in's call returned normally (status ok),\n"
    "     whether or not a reported assignment satisfies every clause\n"
    "  1  the call did not complete (status error, fuel_exhausted, crashed,\n"
    "     memory_limit or time_limit), or output could not be written\n"
    "  2  bad usage or bad input; nothing was run\n";

}  // namespace zoq_cli
