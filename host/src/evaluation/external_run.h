// One run of an external solver: its program started in a process group
// of its own, held to the evaluation's time and memory limits, its answer
// read from its standard output and checked against the formula.
//
// Time: wall-clock seconds from the start to the end of the first process.
// At the time limit the whole group gets SIGTERM (a solver may print what
// it found), and SIGKILL one second later.  CPU seconds are user and
// system time of every process of the group that was reaped (wait4's
// rusage, which holds the children each of them waited for): the worker
// is a child subreaper, so a process whose parent ended is reaped here.
//
// Memory: without cgroups.  Every 10 ms the resident memory of the first
// process and its descendants (/proc/PID/statm, the tree through
// /proc/PID/task/TID/children) is summed; above the limit the group gets
// SIGKILL and the run's status is memory_limit.  No RLIMIT_AS is set: a
// solver that reserves address space it never touches (a runtime's heap,
// a mapped file) is not held to what it does not use, and a failed
// allocation would end the run as the solver's own fault instead of as a
// run over the limit.  The sampling misses a peak shorter than its period.
// peak_rss_bytes is the larger of the biggest process's peak (wait4's
// ru_maxrss) and the biggest sum the sampling saw.
//
// When the first process ends, whatever of its group is left is killed:
// the run is that process's.  A process that left the group (setsid) is
// neither limited nor counted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "library/cnf_formula.h"

namespace zoq_evaluation {

struct external_limits {
    std::optional<std::uint64_t> memory_bytes;
    std::optional<double> seconds;  // what is left of the run's limit
    double stated_seconds = 0;      // the limit as given, for the message
};

// The statuses of an external solver's run.
inline constexpr const char *external_statuses[] = {
    "ok",             // s SATISFIABLE with a model that satisfies every clause
    "unsatisfiable",  // s UNSATISFIABLE (not checked)
    "unknown",        // s UNKNOWN, or no answer, and the solver ended by itself
    "wrong_model",    // s SATISFIABLE without a model that satisfies every clause, or no one answer
    "time_limit",     // ran past the time limit
    "memory_limit",   // its resident memory passed the limit
    "crashed",        // ended by a signal that was not ours, without an answer
    "error",          // could not be started
};

struct external_outcome {
    std::string status;
    bool satisfied = false;
    std::optional<int> exit_code;  // absent when a signal ended it
    double seconds = 0;
    double cpu_seconds = 0;
    std::uint64_t peak_rss_bytes = 0;
    std::string error;  // empty: none
};

// Runs `arguments` (the program's absolute path first) with standard input
// from /dev/null.  Raises std::runtime_error when this process cannot
// make the pipes or the process.
external_outcome run_external_solver(const std::vector<std::string> &arguments,
                                     const zoq_host::cnf_formula &formula,
                                     const external_limits &limits);

}  // namespace zoq_evaluation
