// Runs an evaluation's work units, `jobs` at a time, in worker processes.
//
// The runner itself stays single-threaded: it forks `jobs` workers before
// any run starts, hands each one unit at a time through a pipe, and reads
// back one line per finished unit.  A worker is an ordinary single-threaded
// process, so the solve processes that it forks (solve_isolated) start from
// a clean state; no thread of the runner can hold a lock that a fork would
// leave taken.
//
// Each worker leads a process group of its own, which its solve processes
// join.  The runner ends a whole group with one kill(2): on SIGINT or
// SIGTERM it stops handing out units, kills every group and waits for the
// workers.  When the runner itself dies (even by SIGKILL), the kernel
// signals each worker (PR_SET_PDEATHSIG), which then kills its group.
#pragma once

#include <csignal>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zoq_evaluation {

struct work_unit {
    std::uint64_t track_index = 0;  // which value of a range (0 without one)
    std::uint64_t run = 0;
};

// What a worker reports for a unit: the line to record, or the failure
// that stops the evaluation.
struct unit_result {
    enum class kind : char { row = 'R', input_error = 'I', failure = 'F' };
    kind what = kind::row;
    std::string text;  // the row, or the failure's message
};

struct scheduler_callbacks {
    // Runs in a worker; an input_error it raises becomes kind::input_error,
    // any other exception kind::failure.
    std::function<std::string(const work_unit &)> run_unit;
    // The next unit to hand out, or nullopt when none is left.
    std::function<std::optional<work_unit>()> next_unit;
    // Runs in the runner for each finished unit, in the order they finish;
    // raising stops the evaluation (the exception propagates after the
    // workers are ended).
    std::function<void(const work_unit &, const unit_result &)> on_result;
    // Runs in the runner every so often (at least every tick_ms).
    std::function<void()> on_tick;
};

struct scheduler_end {
    // The signal that interrupted the evaluation (SIGINT, SIGTERM), or 0
    // when every unit ran.
    int signal = 0;
};

inline constexpr int tick_ms = 100;

// Descriptors in `close_in_workers` are closed in each worker (the results
// file's: its lock must not outlive the runner in a worker).
scheduler_end run_units(unsigned jobs, const scheduler_callbacks &callbacks,
                        const std::vector<int> &close_in_workers);

// The CPUs this process may run on (sched_getaffinity), at least 1.
unsigned available_cpus();

}  // namespace zoq_evaluation
