// Runs an evaluation's work units, `jobs` at a time, in worker processes.
//
// The runner itself stays single-threaded: it forks `jobs` workers before
// it reads the results file, hands each one unit at a time through a pipe,
// and reads back one line per finished unit.  A worker is an ordinary
// single-threaded process (no thread of the runner can hold a lock that a
// fork would leave taken), and it runs its units one after another, each
// one an isolated solve in a process of its own.  A run's fuel and
// signature depend only on its instance, seed and plug-in, so the schedule,
// a shard or a resume changes no row.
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
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zoq_evaluation {

struct work_unit {
    std::uint64_t instance = 0;  // which value of a range or instance of a set (0: the one)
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

// The process group of the external solver a worker runs now (0: none).
// It is a group of its own, outside the worker's: the worker's SIGTERM
// handler ends it before its own group.
inline volatile std::sig_atomic_t running_solver_group = 0;

class run_scheduler {
public:
    // Forks the workers, which wait for units.  `run_unit` runs in them; an
    // input_error it raises becomes kind::input_error, any other exception
    // kind::failure.  SIGINT and SIGTERM are noted from here on.
    run_scheduler(unsigned jobs, std::function<std::string(const work_unit &)> run_unit);
    // Ends every worker and its runs, and restores the signal dispositions.
    ~run_scheduler();
    run_scheduler(const run_scheduler &) = delete;
    run_scheduler &operator=(const run_scheduler &) = delete;

    // Runs every unit that next_unit hands out.
    scheduler_end run(const scheduler_callbacks &callbacks);

private:
    struct state;
    std::function<std::string(const work_unit &)> run_unit_;
    std::unique_ptr<state> state_;
};

// The CPUs this process may run on (sched_getaffinity), at least 1.
unsigned available_cpus();

}  // namespace zoq_evaluation
