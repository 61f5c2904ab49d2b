// zoq profile (synopsis.cpp has its forms and options).
//
// One isolated solve on the profiling build of the plug-in (by default the
// libzoq_profile.so of this build tree), with the largest fuel budget, and
// where its fuel went: the top K functions by self fuel as a table, or
// every function as JSON, and with --callgrind the whole profile in the
// callgrind format.
//
// The profile is exact, not sampled: the build counts every charge, so the
// functions' self fuel adds up to the fuel the call charged by the
// plug-in's own counters, which is what the product build charges for the
// same solve.  A profile that does not add up, or a solve that did not
// return, is reported as a failure (exit status 1).
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/instance_loading.h"
#include "cli/machine_facts.h"
#include "cli/options.h"
#include "cli/pending_file.h"
#include "cli/plugin_paths.h"
#include "cli/text_argument.h"
#include "cli/text_output.h"
#include "library/dimacs_reader.h"
#include "library/input_error.h"
#include "library/instance_generation.h"
#include "library/number_text.h"
#include "library/text_forms.h"
#include "profile/profile_output.h"
#include "profile/profile_run.h"

namespace zoq_cli {
namespace {

constexpr std::size_t default_top = 20;

struct profile_options {
    std::optional<std::string> file, track, seed, hyperparameters, top, callgrind, plugin;
    bool json = false;
};

std::size_t parse_top(const std::string &text) {
    const auto top = zoq_host::number_of<std::uint64_t>(text);
    if (!top || *top == 0)
        throw zoq_host::input_error("invalid --top '" + zoq_host::escaped(text) +
                                    "': expected a positive whole number");
    return static_cast<std::size_t>(*top);
}

int fail(const std::string &message) {
    std::fprintf(stderr, "zoq: profile: %s\n", zoq_host::without_controls(message).c_str());
    return exit_not_completed;
}

int run_profile(const CLI::App &command, const profile_options &options) {
    using zoq_host::input_error;
    reject_extras(command, "profile takes one instance file");
    const instance_choice instance =
        choose_instance("profile", options.file, options.track, options.hyperparameters);
    const std::size_t top = options.top ? parse_top(*options.top) : default_top;

    zoq_host::solve_request request;
    request.seed = seed_option(options.seed);
    request.fuel_budget = default_fuel_budget;
    request.memory_limit = default_memory_limit();
    if (options.hyperparameters)
        request.hyperparameters =
            text_argument(*options.hyperparameters, "--hyperparameters", *request.memory_limit);

    // The run, as the callgrind file's readers show it.
    const std::string command_text =
        "zoq profile " +
        zoq_host::escaped(instance.file ? *instance.file : "--track " + *instance.track) +
        " --seed " + zoq_host::seed_text(request.seed);
    const zoq_host::cnf_formula formula =
        load_instance(instance, request.seed, *request.memory_limit);
    request.formula = &formula;

    // Opened once the instance is read and before the solve, so that a path
    // that cannot be written fails at once rather than after a long run; it
    // takes the path only once the profile is written whole.
    std::unique_ptr<pending_file> callgrind;
    if (options.callgrind)
        callgrind = std::make_unique<pending_file>(*options.callgrind, "--callgrind file");

    // The plug-in's own output never mixes with the report.
    request.plugin_output_sink = stderr;
    const zoq_host::profile_run run =
        zoq_host::profile_isolated(profile_plugin_path(options.plugin), request);
    if (!write_text(stderr, run.outcome.plugin_errors, "the plug-in's standard error"))
        return exit_not_completed;
    if (!run.outcome.plugin_output_passed_on) return fail("cannot write the plug-in's output");
    const auto fuel = run.outcome.fuel_used();
    if (!run.profile || !fuel || run.outcome.status != zoq_host::solve_status::ok)
        return fail(std::string("the solve did not complete (") +
                    zoq_host::status_name(run.outcome.status) +
                    (run.outcome.error_message.empty() ? "" : ": " + run.outcome.error_message) +
                    ")");

    const zoq_host::profile_summary summary =
        zoq_host::summarize(*run.profile, static_cast<std::uint64_t>(*fuel));
    // A profile that does not add up is no profile of this solve: it takes
    // no file's place.
    const bool adds_up = summary.self_fuel == summary.total_fuel;
    if (callgrind && adds_up) {
        callgrind->stream() << zoq_host::profile_callgrind(summary, command_text);
        if (!callgrind->commit())
            return fail("cannot write --callgrind file '" + zoq_host::escaped(*options.callgrind) +
                        "'");
    }
    if (!write_text(
            stdout,
            options.json ? zoq_host::profile_json(summary) : zoq_host::profile_table(summary, top),
            "the report"))
        return exit_not_completed;
    if (!adds_up)
        return fail("the profile does not add up: the functions' self fuel is " +
                    std::to_string(summary.self_fuel) + ", the solve charged " +
                    std::to_string(summary.total_fuel) +
                    (callgrind ? "; no --callgrind file was written" : ""));
    return exit_completed;
}

}  // namespace

void add_profile_command(CLI::App &zoq, command_result &result) {
    CLI::App &command = add_command(
        zoq, "profile",
        "solve one instance on the profiling build of the plug-in and show where its fuel went");
    auto options = std::make_shared<profile_options>();
    add_instance_options(command, options->file, options->track, options->seed);
    add_hyperparameters_option(command, options->hyperparameters);
    add_text_option(command, "--top", options->top, "functions in the table (default 20)");
    add_text_option(
        command, "--callgrind", options->callgrind,
        "also write the profile to FILE in the callgrind format (callgrind_annotate, KCachegrind)");
    add_text_option(command, "--plugin", options->plugin,
                    "the profiling build to load: a path, a plug-in name or a product file "
                    "(default: this build's libzoq_profile.so)");
    command.add_flag("--json", options->json,
                     "print every function as one JSON object instead of the table");
    command.footer(exit_status_table);
    command.callback(
        [&command, options, &result] { result.exit_status = run_profile(command, *options); });
}

}  // namespace zoq_cli
