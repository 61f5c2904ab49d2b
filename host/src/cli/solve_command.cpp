// zoq solve (synopsis.cpp has its forms and options).
//
// One isolated call of the plug-in, with the fuel budget --fuel (by default
// the largest budget, so that only the plug-in's work decides the outcome;
// the plug-in's own value at load is far too small for a search), within a
// memory limit (by default a quarter of the machine's memory, so that no
// instance can take the machine down) and an optional time limit.  The
// plug-in's own standard output is passed on before the summary, or to
// standard error with --json so that standard output holds only the JSON.
// The exit status tells whether the call returned normally (exit_status.h).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include <unistd.h>

#include "cli/commands.h"
#include "cli/deadline_watch.h"
#include "cli/exit_status.h"
#include "cli/instance_loading.h"
#include "cli/machine_facts.h"
#include "cli/options.h"
#include "cli/plugin_paths.h"
#include "cli/solve_output.h"
#include "cli/text_argument.h"
#include "cli/text_output.h"
#include "library/dimacs_reader.h"
#include "library/input_error.h"
#include "library/instance_generation.h"
#include "library/number_text.h"
#include "library/solve_run.h"
#include "library/text_forms.h"

namespace zoq_cli {
namespace {

struct solve_options {
    std::optional<std::string> file, track, seed, fuel, hyperparameters, memory_limit, time_limit,
        plugin, format;
    bool json = false;
};

enum class output_format { text, json, competition };

output_format chosen_format(const solve_options &options) {
    if (!options.format) return options.json ? output_format::json : output_format::text;
    const std::string &name = *options.format;
    output_format format;
    if (name == "text")
        format = output_format::text;
    else if (name == "json")
        format = output_format::json;
    else if (name == "competition")
        format = output_format::competition;
    else
        throw zoq_host::input_error("invalid --format '" + zoq_host::escaped(name) +
                                    "': expected text, json or competition");
    if (options.json && format != output_format::json)
        throw zoq_host::input_error("--json and --format " + name + " ask for two outputs");
    return format;
}

// The outcome in the chosen format, and the exit status that goes with it.
// `formula` is null when the instance was never made (no solve ran).
int report_outcome(output_format format, const zoq_host::cnf_formula *formula,
                   const zoq_host::solve_outcome &outcome, const std::string &plugin) {
    // The plug-in's standard output went to its sink as the process ended;
    // its fault reports go to standard error as it printed them.
    if (!outcome.plugin_output_passed_on) {
        std::fprintf(stderr, "zoq: cannot write the plug-in's output\n");
        return exit_not_completed;
    }
    bool written = write_text(stderr, outcome.plugin_errors, "the plug-in's standard error");
    const zoq_host::cnf_formula none;
    switch (format) {
        case output_format::text:
            written =
                written &&
                write_text(
                    stdout,
                    formula ? summary_report(*formula, outcome, plugin)
                            : "status: " + std::string(zoq_host::status_name(outcome.status)) +
                                  "\nerror: " + zoq_host::without_controls(outcome.error_message) +
                                  "\n",
                    "the report");
            break;
        case output_format::json: written = written && write_json_report(stdout, outcome); break;
        case output_format::competition: {
            // As SAT solvers do: 10 or 20 for an answer, 0 for none.
            const competition_output answer =
                competition_report(formula ? *formula : none, outcome, plugin);
            if (!written || !write_text(stdout, answer.text, "the report"))
                return exit_not_completed;
            return answer.exit_status;
        }
    }
    if (!written) return exit_not_completed;
    return outcome.status == zoq_host::solve_status::ok ? exit_completed : exit_not_completed;
}

// A time limit as the command line gave it, "2.5".
std::string limit_text(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

zoq_host::solve_outcome unrun(zoq_host::solve_status status, const std::string &message,
                              double seconds) {
    zoq_host::solve_outcome outcome;
    outcome.status = status;
    outcome.error_message = message;
    outcome.seconds = seconds;
    return outcome;
}

int run_solve(const CLI::App &command, const solve_options &options) {
    using clock_type = std::chrono::steady_clock;
    const auto started = clock_type::now();
    using zoq_host::input_error;
    reject_extras(command, "solve takes one instance file");
    const instance_choice instance =
        choose_instance("solve", options.file, options.track, options.hyperparameters);
    const output_format format = chosen_format(options);
    const std::string plugin = plugin_path(options.plugin);

    zoq_host::solve_request request;
    request.seed = seed_option(options.seed);
    request.fuel_budget = fuel_option(options.fuel);
    request.memory_limit = options.memory_limit
                               ? zoq_host::parse_size(*options.memory_limit, "--memory-limit")
                               : default_memory_limit();
    std::optional<double> time_limit;
    if (options.time_limit)
        time_limit = zoq_host::parse_seconds(*options.time_limit, "--time-limit");
    if (options.hyperparameters)
        request.hyperparameters =
            text_argument(*options.hyperparameters, "--hyperparameters", *request.memory_limit);
    const auto seconds_since_start = [&] {
        return std::chrono::duration<double>(clock_type::now() - started).count();
    };

    // The time limit covers making the instance: generating a large track,
    // or reading a large file or a pipe that does not end, cannot be
    // stopped part-way, so a watch reports at the limit and ends the
    // process.
    std::optional<zoq_host::cnf_formula> formula;
    try {
        std::optional<deadline_watch> watch;
        if (time_limit)
            watch.emplace(
                started + std::chrono::duration_cast<clock_type::duration>(
                              std::chrono::duration<double>(*time_limit)),
                [&] {
                    const int status = report_outcome(
                        format, nullptr,
                        unrun(zoq_host::solve_status::time_limit,
                              std::string(instance.track ? "generating" : "reading") +
                                  " the instance ran past the time limit of " +
                                  limit_text(*time_limit) + " seconds; nothing was solved",
                              seconds_since_start()),
                        plugin);
                    std::fflush(nullptr);
                    _exit(status);
                });
        formula = load_instance(instance, request.seed, *request.memory_limit);
    } catch (const zoq_host::generation_memory_error &refused) {
        // A generated instance is the host's to make: past the limit it is an
        // outcome, which every format reports, and not bad input.
        return report_outcome(
            format, nullptr,
            unrun(zoq_host::solve_status::memory_limit, refused.what(), seconds_since_start()),
            plugin);
    }
    request.formula = &*formula;
    if (time_limit) {
        // What is left of it once the instance is made.
        const double left = *time_limit - seconds_since_start();
        if (left <= 0)
            return report_outcome(
                format, &*formula,
                unrun(zoq_host::solve_status::time_limit,
                      "making the instance took the whole time limit of " +
                          limit_text(*time_limit) + " seconds; nothing was solved",
                      seconds_since_start()),
                plugin);
        request.time_limit_seconds = left;
    }

    // The plug-in's own output is passed on before the report, to standard
    // error where standard output is for programs.
    request.plugin_output_sink = format == output_format::text ? stdout : stderr;
    zoq_host::solve_outcome outcome = zoq_host::solve_isolated(plugin, request);
    if (outcome.status == zoq_host::solve_status::time_limit)
        outcome.error_message = "the solve process ran past the time limit of " +
                                limit_text(*time_limit) +
                                " seconds (with the instance's making) and was ended";
    return report_outcome(format, &*formula, outcome, plugin);
}

}  // namespace

void add_solve_command(CLI::App &zoq, command_result &result) {
    CLI::App &command = add_command(
        zoq, "solve",
        "solve one instance through the plug-in, in a child process, and check every reported "
        "assignment");
    auto options = std::make_shared<solve_options>();
    add_instance_options(command, options->file, options->track, options->seed);
    add_text_option(
        command, "--fuel", options->fuel,
        "the budget stored into the plug-in's __fuel_remaining (default 9223372036854775807)");
    add_hyperparameters_option(command, options->hyperparameters);
    add_text_option(
        command, "--memory-limit", options->memory_limit,
        "the most bytes the call may hold, e.g. 512M (K, M, G, T: powers of 1024); the host's "
        "copies of the instance and the solutions are held to it too (default: a quarter of "
        "physical memory, here " +
            zoq_host::size_text(default_memory_limit()) + ")");
    add_text_option(command, "--time-limit", options->time_limit,
                    "end the solve process after this many seconds, e.g. 2.5 (default: no limit)");
    add_text_option(
        command, "--plugin", options->plugin,
        "the plug-in to load: a path or a plug-in name (default: this build's libzoq.so)");
    command.add_flag("--json", options->json, "print one JSON object (--format json)");
    add_text_option(command, "--format", options->format,
                    "text (default), json, or competition: the SAT competition's 's SATISFIABLE' "
                    "and 'v ... 0' lines (exit status 10), 's UNSATISFIABLE' when unit "
                    "propagation refutes the formula (20), else 's UNKNOWN' (0)");
    command.footer(exit_status_table);
    command.callback(
        [&command, options, &result] { result.exit_status = run_solve(command, *options); });
}

}  // namespace zoq_cli
