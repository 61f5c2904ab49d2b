#include "library/solve_run.h"

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <string_view>

#include "library/challenge_layout.h"
#include "library/child_process.h"
#include "library/number_text.h"
#include "library/outcome_wire.h"
#include "memory/host_allocation.h"

namespace zoq_host {
namespace {

// The longest error message of the plug-in's that the host passes on.
constexpr std::size_t longest_error_message = 1 << 16;

// The save-solution callable's context: every report lands here.
struct save_collector {
    save_reply reply = save_reply::accept;
    // Sent here at once instead of kept, when not -1.
    int stream_fd = -1;
    std::vector<std::vector<std::uint8_t>> saves;
    std::uint64_t refusals_released = 0;
    // Under a memory limit, each report the host keeps takes its bytes from
    // the limit the plug-in's allocations share; once one does not fit,
    // neither it nor any later one is taken.
    bool limited = false;
    std::uint64_t not_kept = 0;
    // Called once a report is not kept, when set: the outcome is settled
    // then, and a solve process ends the call there.
    std::function<void()> on_not_kept;
};

// The error object a refusing callback returns; its release is counted so a
// test can tell that the plug-in gave it back.
struct refusal_error {
    zoq_error base;
    save_collector *owner;
};

void release_refusal(zoq_error *error) {
    auto *refusal = reinterpret_cast<refusal_error *>(error);
    ++refusal->owner->refusals_released;
    delete refusal;
}

zoq_error *receive_solution(void *context, const zoq_solution *solution) noexcept {
    auto *collector = static_cast<save_collector *>(context);
    // The Solution is lent for this invocation only: copy it.
    const auto *values = static_cast<const std::uint8_t *>(solution->variables.data);
    const std::uint64_t count = solution->variables.length;
    if (collector->not_kept != 0 || (collector->limited && !take_from_limit(count))) {
        ++collector->not_kept;
    } else {
        try {
            if (collector->stream_fd >= 0)
                write_save(collector->stream_fd, values, count);
            else
                collector->saves.emplace_back(values, values + count);
        } catch (const std::bad_alloc &) {
            ++collector->not_kept;
        }
    }
    if (collector->not_kept == 1 && collector->on_not_kept) collector->on_not_kept();
    if (collector->reply == save_reply::refuse)
        return &(new refusal_error{{&release_refusal, "the host refuses this solution"}, collector})
                    ->base;
    return nullptr;
}

// The text record, handing over a zoq_alloc buffer of capacity = length.
// Empty text has capacity 0 and a dummy address the plug-in must not free.
zoq_text hand_over_text(const std::optional<std::string> &text) {
    void *const dummy = zoq::memory::dangling(1);
    if (!text) return zoq_text{ZOQ_TEXT_ABSENT, static_cast<std::uint8_t *>(dummy), 0};
    if (text->empty()) return zoq_text{0, static_cast<std::uint8_t *>(dummy), 0};
    void *buffer = zoq_alloc(text->size(), 1);
    if (buffer == nullptr) throw std::bad_alloc();
    std::memcpy(buffer, text->data(), text->size());
    return zoq_text{text->size(), static_cast<std::uint8_t *>(buffer), text->size()};
}

void verify(const solve_request &request, solve_outcome &outcome) {
    outcome.save_satisfies.clear();
    for (const std::vector<std::uint8_t> &save : outcome.saves)
        outcome.save_satisfies.push_back(satisfies(*request.formula, save));
}

std::string bytes_text(std::uint64_t bytes) { return std::to_string(bytes) + " bytes"; }

solve_outcome memory_limit_outcome(const std::string &what) {
    solve_outcome outcome;
    outcome.status = solve_status::memory_limit;
    outcome.error_message = what;
    return outcome;
}

// The limit, and what the host holds of it all along: the request that
// met it reads as what it was, though it seems to fit.
std::string limit_held_text(const solve_request &request) {
    return "the memory limit of " + bytes_text(request.memory_limit.value_or(0)) +
           " (the host's copy of the instance, " + bytes_text(request.formula->bytes_held()) +
           ", counts against it too)";
}

// A call that met the memory limit ends as memory_limit, saying what met
// it: the first request the allocator refused (the plug-in has turned that
// into its error by now), or the reports the host could not keep; and what
// the host held of the limit itself, so that a request that seems to fit
// reads as what it was.
void apply_memory_limit(const solve_request &request, solve_outcome &outcome) {
    if (!request.memory_limit) return;
    const std::string limit = "the memory limit of " + bytes_text(*request.memory_limit);
    const std::string instance =
        "the host's copy of the instance, " + bytes_text(request.formula->bytes_held());
    if (outcome.allocator.limit_refusals != 0 && outcome.status != solve_status::ok) {
        outcome.status = solve_status::memory_limit;
        outcome.error_message =
            limit + " refused a request of " + bytes_text(outcome.allocator.first_refused_bytes) +
            " (" + bytes_text(outcome.allocator.held_at_first_refusal) + " held then, besides " +
            instance + ", which counts against the limit too)";
    } else if (outcome.saves_not_kept != 0) {
        outcome.status = solve_status::memory_limit;
        outcome.error_message = "the host kept the first " + std::to_string(outcome.saves.size()) +
                                " reported solutions; the next would take its copies and the "
                                "plug-in's memory past " +
                                limit_held_text(request);
    }
}

// What the call may hold through the allocator: the limit less the host's
// own copy of the instance, which the command holds all along.
std::optional<std::uint64_t> allocation_budget(const solve_request &request) {
    if (!request.memory_limit) return std::nullopt;
    const std::uint64_t formula = request.formula->bytes_held();
    return *request.memory_limit > formula ? *request.memory_limit - formula : 0;
}

// `end_early`, when given, is called with the outcome so far once a report
// cannot be kept, in the middle of the call.
solve_outcome call_entry_point(
    plugin_library &plugin, const solve_request &request, int save_stream_fd,
    const std::function<void(const solve_outcome &)> &end_early = nullptr) {
    // The laid-out Challenge is held to the limit like the plug-in's own
    // allocations: it is as large as the instance.
    limit_allocations(allocation_budget(request).value_or(UINT64_MAX));
    std::optional<laid_out_challenge> challenge;
    try {
        challenge.emplace(*request.formula, request.seed, request.spare_capacity);
    } catch (const std::bad_alloc &) {
        limit_allocations(UINT64_MAX);
        return memory_limit_outcome("the host could not lay out the instance of " +
                                    std::to_string(request.formula->clause_count()) +
                                    " clauses within " + limit_held_text(request));
    }
    save_collector collector;
    collector.reply = request.reply;
    collector.stream_fd = save_stream_fd;
    collector.limited = request.memory_limit.has_value();
    zoq_save_solution_table table{};
    table.invoke = &receive_solution;

    solve_outcome outcome;
    const std::int64_t live_before_text = read_allocation_statistics().live_bytes;
    zoq_text text;
    try {
        text = hand_over_text(request.hyperparameters);
    } catch (const std::bad_alloc &) {
        limit_allocations(UINT64_MAX);
        return memory_limit_outcome(
            "the hyperparameter text of " + bytes_text(request.hyperparameters->size()) +
            " does not fit beside the laid-out instance within " + limit_held_text(request));
    }

    if (request.fuel_budget) plugin.set_fuel_remaining(*request.fuel_budget);
    outcome.fuel_before = plugin.read_counters().fuel_remaining;

    const auto started = std::chrono::steady_clock::now();
    // What the host knows once the call has returned, or once it is ended.
    const auto observe = [&] {
        outcome.allocator = read_allocation_statistics();
        outcome.counters = plugin.read_counters();
        outcome.runtime_signature = outcome.counters->runtime_signature;
        outcome.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        outcome.saves_not_kept = collector.not_kept;
        outcome.refused_saves_released = collector.refusals_released;
        outcome.challenge_intact = challenge->holds(*request.formula, request.seed);
    };
    if (end_early)
        collector.on_not_kept = [&] {
            observe();
            outcome.status = solve_status::memory_limit;
            outcome.bytes_left_allocated = 0;
            end_early(outcome);
        };

    reset_allocation_statistics();
    fail_nth_allocation(request.fail_nth_allocation);
    zoq_error *error = plugin.entry_point()(challenge->get(), &collector, &table, &text);
    fail_nth_allocation(0);
    observe();
    limit_allocations(UINT64_MAX);

    if (error != nullptr) {
        outcome.status = solve_status::error;
        if (error->message != nullptr)
            outcome.error_message.assign(error->message,
                                         strnlen(error->message, longest_error_message));
        error->release(error);
    } else {
        outcome.status = solve_status::ok;
    }
    outcome.saves = std::move(collector.saves);
    outcome.refused_saves_released = collector.refusals_released;
    outcome.bytes_left_allocated = read_allocation_statistics().live_bytes - live_before_text;
    outcome.peak_bytes_held = outcome.allocator.peak_live_bytes - live_before_text;
    return outcome;
}

// Bytes of the result stream beyond the saves: the texts it carries.
constexpr std::uint64_t stream_text_allowance = 16 << 20;

std::uint64_t stream_room(const solve_request &request) {
    const std::uint64_t limit = request.memory_limit.value_or(UINT64_MAX);
    return limit > UINT64_MAX - stream_text_allowance ? UINT64_MAX : limit + stream_text_allowance;
}

// What a child process that loaded the plug-in sent back, and how it ended.
struct isolated_run {
    child_result child;
    decoded_stream decoded;
};

// Runs `body` in a child process that loads the plug-in afresh, and decodes
// what it sends while it runs, holding at most `room` bytes of it.  When the
// plug-in cannot be loaded, the child reports the failure through the result
// pipe instead, and it is raised here as plugin_load_error.
isolated_run run_with_plugin(
    const std::string &plugin_path, const child_options &options, std::uint64_t room,
    const std::function<void(plugin_library &plugin, int result_fd)> &body) {
    isolated_run run;
    run.child = run_in_child(
        options,
        [&](int result_fd) {
            try {
                plugin_library plugin(plugin_path);
                body(plugin, result_fd);
            } catch (const plugin_load_error &failure) {
                write_all(result_fd, encode_load_failure(failure.what()));
            }
        },
        [&](result_pipe &pipe) { run.decoded = decode_stream(pipe, room); });
    if (run.decoded.load_failure) throw plugin_load_error(*run.decoded.load_failure);
    return run;
}

}  // namespace

solve_outcome solve_in_process(plugin_library &plugin, const solve_request &request) {
    solve_outcome outcome = call_entry_point(plugin, request, -1);
    apply_memory_limit(request, outcome);
    verify(request, outcome);
    return outcome;
}

const char *status_name(solve_status status) {
    switch (status) {
        case solve_status::ok: return "ok";
        case solve_status::error: return "error";
        case solve_status::fuel_exhausted: return "fuel_exhausted";
        case solve_status::crashed: return "crashed";
        case solve_status::memory_limit: return "memory_limit";
        case solve_status::time_limit: return "time_limit";
        case solve_status::killed: return "killed";
    }
    return "crashed";
}

std::optional<std::uint64_t> parse_exhaustion_signature(const std::string &output) {
    static constexpr std::string_view label = "\nRuntime signature: ";
    const std::size_t at = output.rfind(label);
    if (at == std::string::npos) return std::nullopt;
    const std::size_t digits = at + label.size();
    const std::size_t end = output.find('\n', digits);
    if (end == std::string::npos) return std::nullopt;
    return number_of<std::uint64_t>(std::string_view(output).substr(digits, end - digits));
}

solve_outcome solve_isolated(const std::string &plugin_path, const solve_request &request) {
    std::optional<std::string> collected;
    return solve_isolated(plugin_path, request, nullptr, collected);
}

solve_outcome solve_isolated(const std::string &plugin_path, const solve_request &request,
                             const after_call_fn &after_call,
                             std::optional<std::string> &collected) {
    // The reports the parent holds are held to the limit too: the child
    // sends no more than its limit lets it keep.
    isolated_run run = run_with_plugin(
        plugin_path, child_options{request.time_limit_seconds, request.plugin_output_sink},
        stream_room(request), [&](plugin_library &plugin, int result_fd) {
            // The saves go out as they come; the host checks them in the
            // parent.  Once one cannot be kept, the outcome is settled and
            // the process ends there rather than run the search on.
            const auto end_early = [&](const solve_outcome &settled) {
                if (after_call) write_all(result_fd, encode_collected(after_call(plugin)));
                write_all(result_fd, encode_outcome(settled));
                std::fflush(nullptr);
                _exit(0);
            };
            const solve_outcome outcome = call_entry_point(plugin, request, result_fd, end_early);
            if (after_call) write_all(result_fd, encode_collected(after_call(plugin)));
            write_all(result_fd, encode_outcome(outcome));
        });
    collected = std::move(run.decoded.collected);
    const child_result &child = run.child;
    decoded_stream &decoded = run.decoded;
    const bool completed = child.exited() && child.exit_status() == 0;
    solve_outcome outcome;
    if (child.timed_out) {
        outcome.status = solve_status::time_limit;
        outcome.error_message = "the solve process ran past the time limit of " +
                                seconds_text(*request.time_limit_seconds) +
                                " seconds and was ended";
        outcome.seconds = child.seconds;
    } else if (completed && decoded.outcome) {
        outcome = std::move(*decoded.outcome);
    } else if (child.exited() && child.exit_status() == ZOQ_FUEL_EXHAUSTED_STATUS) {
        outcome.status = solve_status::fuel_exhausted;
        outcome.runtime_signature = parse_exhaustion_signature(child.output_end);
        outcome.seconds = child.seconds;
    } else if (child.killed_from_outside()) {
        outcome.status = solve_status::killed;
        outcome.error_message = "the solve process was " + child.how_it_ended() +
                                " from outside (not a fault of the plug-in)";
        outcome.seconds = child.seconds;
    } else {
        outcome.status = solve_status::crashed;
        outcome.error_message = "the solve process " + child.how_it_ended() +
                                (completed ? " without reporting a result" : "");
        outcome.seconds = child.seconds;
    }
    if (!outcome.counters) outcome.fuel_before = request.fuel_budget;
    outcome.saves = std::move(decoded.saves);
    apply_memory_limit(request, outcome);
    outcome.plugin_output = child.output;
    outcome.plugin_errors = child.errors;
    outcome.plugin_output_passed_on = child.output_passed_on;
    outcome.cpu_seconds = child.cpu_seconds;
    verify(request, outcome);
    return outcome;
}

help_result help_isolated(const std::string &plugin_path, unsigned calls) {
    const child_result child =
        run_with_plugin(plugin_path, child_options{}, stream_text_allowance,
                        [&](plugin_library &plugin, int) {
                            // A help text is no challenge: it runs on the budget of a
                            // solve without --fuel, not on the 10,000 fuel the plug-in
                            // carries at load, which a long text (or a sanitizer's
                            // checks) can spend before the text is out.
                            plugin.set_fuel_remaining(std::numeric_limits<std::int64_t>::max());
                            for (unsigned i = 0; i < calls; ++i) plugin.help()();
                        })
            .child;
    help_result result;
    result.completed = child.exited() && child.exit_status() == 0;
    result.output = child.output;
    result.errors = child.errors;
    result.ended = child.how_it_ended();
    return result;
}

}  // namespace zoq_host
