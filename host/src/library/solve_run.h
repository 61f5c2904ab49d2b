// One call of the plug-in's entry_point, as the reference host makes it.
//
// The host lays out the Challenge, hands over the hyperparameter text (a
// zoq_alloc buffer whose capacity equals its length, or the absent record),
// copies every Solution reported through the save callback, copies and
// releases a returned error, and reads the five counters after the call.
//
// solve_isolated runs all of that in a child process that loads the plug-in
// afresh, so fuel exhaustion (exit status 87), crashes and the time limit
// are outcomes, not the end of the caller.  solve_in_process makes the same
// call in the caller's process with a plug-in it already loaded.  Both hold
// the call to the request's memory limit.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "library/cnf_formula.h"
#include "library/host_allocator.h"
#include "library/plugin_library.h"
#include "library/text_forms.h"

namespace zoq_host {

enum class solve_status {
    ok,              // entry_point returned null
    error,           // entry_point returned an error object
    fuel_exhausted,  // the process ended with status 87
    crashed,         // the process died of a fault, or ended any other way
    memory_limit,    // the memory limit refused a request (see error_message)
    time_limit,      // the process ran past the time limit and was ended
    killed,          // the process was killed from outside (SIGKILL, SIGTERM, ...)
};

// Every status, for the readers of recorded ones.
inline constexpr solve_status all_statuses[] = {
    solve_status::ok,      solve_status::error,        solve_status::fuel_exhausted,
    solve_status::crashed, solve_status::memory_limit, solve_status::time_limit,
    solve_status::killed,
};

const char *status_name(solve_status status);

// What the save callback answers.
enum class save_reply {
    accept,  // null: the solution is taken
    refuse,  // a fresh error object, which the plug-in must release
};

struct solve_request {
    const cnf_formula *formula = nullptr;
    seed_bytes seed{};
    std::optional<std::int64_t> fuel_budget;     // stored into __fuel_remaining
    std::optional<std::string> hyperparameters;  // nullopt: the absent record
    save_reply reply = save_reply::accept;
    // Make the n-th host allocation during the call fail (0: never).
    std::uint64_t fail_nth_allocation = 0;
    // Extra, unused capacity on every list of the laid-out Challenge.
    std::uint64_t spare_capacity = 0;
    // The most bytes the call may hold through the host's allocator (the
    // text handed over included); a request beyond it is refused, which the
    // plug-in turns into its allocation fault.  The host's copies of the
    // reported solutions are held to the same number of bytes.
    std::optional<std::uint64_t> memory_limit;
    // solve_isolated ends the solve process once it has run this long.
    std::optional<double> time_limit_seconds;
    // solve_isolated passes the plug-in's standard output on to this stream
    // once the process has ended, rather than keep it in plugin_output.
    std::FILE *plugin_output_sink = nullptr;
};

struct solve_outcome {
    solve_status status = solve_status::crashed;
    // error: the plug-in's message; crashed: how the process ended;
    // memory_limit, time_limit: what was refused or how long it ran.
    std::string error_message;
    // Every reported Solution's bytes, in report order.
    std::vector<std::vector<std::uint8_t>> saves;
    // satisfies(formula, saves[i]), checked by the host.
    std::vector<bool> save_satisfies;

    // The counters after the call; absent when the process died.
    std::optional<plugin_counters> counters;
    // From the counters, or from the exhaustion line "Runtime signature: N".
    std::optional<std::uint64_t> runtime_signature;
    // __fuel_remaining just before the call: the budget, or the value found
    // at load; unknown when no budget was stored and the process died.
    std::optional<std::int64_t> fuel_before;

    // Host-side observations of the call (absent when the process died).
    std::uint64_t refused_saves_released = 0;  // refusal errors the plug-in released
    bool challenge_intact = false;             // the Challenge was left as laid out
    allocation_statistics allocator;           // host allocator activity during the call
    // Host allocator bytes still live after the call that were not live
    // before the text was handed over: what the plug-in failed to release.
    std::int64_t bytes_left_allocated = 0;

    // Reported solutions the host could not keep within the memory limit;
    // those before them are kept.
    std::uint64_t saves_not_kept = 0;

    // The most bytes the plug-in held through the host's allocator at once
    // during the call, the text handed over included (absent with the
    // counters).  Unlike the plug-in's max_memory_usage, which is read
    // before each request is added, it counts the request that set it.
    std::int64_t peak_bytes_held = 0;

    // The plug-in's standard output (isolated runs without a sink; its first
    // kept_output_bytes), and whether all of it reached the sink.
    std::string plugin_output;
    bool plugin_output_passed_on = true;
    // The solve process's standard error (isolated runs; its first
    // kept_output_bytes): the plug-in's fault reports, which the caller
    // shows or records.
    std::string plugin_errors;
    double seconds = 0;      // wall-clock time of the call (or the process's lifetime)
    double cpu_seconds = 0;  // the solve process's user and system CPU time (isolated runs)

    bool last_save_satisfies() const { return !save_satisfies.empty() && save_satisfies.back(); }
    std::optional<std::int64_t> fuel_used() const {
        if (!counters || !fuel_before) return std::nullopt;
        return *fuel_before - counters->fuel_remaining;
    }
};

// Resets the host allocator's statistics (counts and peak) at the start of
// the call; fuel exhaustion inside the call ends the calling process.
solve_outcome solve_in_process(plugin_library &plugin, const solve_request &request);

// Raises plugin_load_error when the child cannot load the plug-in.
solve_outcome solve_isolated(const std::string &plugin_path, const solve_request &request);

// solve_isolated that also runs `after_call` in the child once the call has
// returned, with the plug-in still loaded, and hands back what it returned
// (nullopt when the child did not get that far).  A fault in after_call is
// reported as a crash of the solve process.
using after_call_fn = std::function<std::string(const plugin_library &plugin)>;
solve_outcome solve_isolated(const std::string &plugin_path, const solve_request &request,
                             const after_call_fn &after_call,
                             std::optional<std::string> &collected);

// Calls the plug-in's help `calls` times in a child process and returns what
// it printed; `ended` tells how the child ended.
struct help_result {
    bool completed = false;  // every call returned
    std::string output;
    std::string errors;  // its standard error
    std::string ended;
};
help_result help_isolated(const std::string &plugin_path, unsigned calls = 1);

// The number printed on the exhaustion line "\nRuntime signature: N\n", if
// the output holds one (the last one counts).
std::optional<std::uint64_t> parse_exhaustion_signature(const std::string &output);

}  // namespace zoq_host
