// zoq solve (FILE.cnf | --track T) [--seed HEX] [--fuel N]
//           [--hyperparameters JSON|@FILE] [--memory-limit SIZE]
//           [--time-limit SECONDS] [--plugin PATH] [--json]
//
// One isolated call of the plug-in, with the fuel budget --fuel (by default
// the largest budget, so that only the plug-in's work decides the outcome;
// the plug-in's own value at load is far too small for a search), within a
// memory limit (by default a quarter of the machine's memory, so that no
// instance can take the machine down) and an optional time limit.  The
// plug-in's own standard output is passed on before the summary, or to
// standard error with --json so that standard output holds only the JSON.
// The exit status tells whether the call returned normally (exit_status.h).
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include <unistd.h>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/solve_report.h"
#include "cli/text_argument.h"
#include "dimacs_reader.h"
#include "input_error.h"
#include "instance_generation.h"
#include "number_text.h"
#include "solve_run.h"
#include "text_forms.h"

namespace zoq_cli {
namespace {

constexpr std::int64_t default_fuel_budget = INT64_MAX;

struct solve_options {
    std::string file, track, seed, fuel, hyperparameters, memory_limit, time_limit, plugin;
    CLI::Option *file_option = nullptr;
    CLI::Option *track_option = nullptr;
    CLI::Option *seed_option = nullptr;
    CLI::Option *fuel_option = nullptr;
    CLI::Option *hyperparameters_option = nullptr;
    CLI::Option *memory_limit_option = nullptr;
    CLI::Option *time_limit_option = nullptr;
    CLI::Option *plugin_option = nullptr;
    bool json = false;
};

int run_solve(const CLI::App &command, const solve_options &options) {
    using zoq_host::input_error;
    reject_extras(command, "solve takes one instance file");
    const instance_choice instance =
        choose_instance("solve", given(options.file_option, options.file),
                        given(options.track_option, options.track));

    zoq_host::solve_request request;
    request.seed = seed_option(given(options.seed_option, options.seed));
    const auto fuel = given(options.fuel_option, options.fuel);
    request.fuel_budget = fuel ? parse_fuel(*fuel) : default_fuel_budget;
    const auto memory_limit = given(options.memory_limit_option, options.memory_limit);
    request.memory_limit = memory_limit ? zoq_host::parse_size(*memory_limit, "--memory-limit")
                                        : default_memory_limit();
    if (const auto time_limit = given(options.time_limit_option, options.time_limit))
        request.time_limit_seconds = zoq_host::parse_seconds(*time_limit, "--time-limit");
    if (const auto text = given(options.hyperparameters_option, options.hyperparameters))
        request.hyperparameters = text_argument(*text, "--hyperparameters", *request.memory_limit);

    const zoq_host::cnf_formula formula =
        load_instance(instance, request.seed, *request.memory_limit);
    request.formula = &formula;

    const zoq_host::solve_outcome outcome = zoq_host::solve_isolated(
        plugin_path(given(options.plugin_option, options.plugin)), request);
    const bool written =
        options.json ? write_text(stderr, outcome.plugin_output, "the plug-in's output") &&
                           write_text(stdout, json_report(outcome), "the report")
                     : write_text(stdout, outcome.plugin_output, "the plug-in's output") &&
                           write_text(stdout, summary_report(formula, outcome), "the report");
    if (!written) return exit_not_completed;
    return outcome.status == zoq_host::solve_status::ok ? exit_completed : exit_not_completed;
}

}  // namespace

void add_solve_command(CLI::App &zoq, command_result &result) {
    CLI::App &command = add_command(
        zoq, "solve",
        "solve one instance through the plug-in, in a child process, and check every reported "
        "assignment");
    auto options = std::make_shared<solve_options>();
    options->file_option = add_text_option(command, "file", options->file, "a DIMACS CNF file");
    options->track_option =
        add_text_option(command, "--track", options->track,
                        "generate the instance: num_variables=N,clause_ratio_permille=R");
    options->seed_option = add_text_option(command, "--seed", options->seed,
                                           "64 hex digits, seed byte 0 first (default all zero)");
    options->fuel_option = add_text_option(
        command, "--fuel", options->fuel,
        "the budget stored into the plug-in's __fuel_remaining (default 9223372036854775807)");
    options->hyperparameters_option = add_text_option(
        command, "--hyperparameters", options->hyperparameters,
        "the hyperparameter text (JSON), or @FILE for the bytes of FILE (@- standard input)");
    options->memory_limit_option = add_text_option(
        command, "--memory-limit", options->memory_limit,
        "the most bytes the call may hold, e.g. 512M (K, M, G, T: powers of 1024); the host's "
        "copies of the instance and the solutions are held to it too (default: a quarter of "
        "physical memory, here " +
            zoq_host::size_text(default_memory_limit()) + ")");
    options->time_limit_option = add_text_option(
        command, "--time-limit", options->time_limit,
        "end the solve process after this many seconds, e.g. 2.5 (default: no limit)");
    options->plugin_option =
        add_text_option(command, "--plugin", options->plugin,
                        "the plug-in to load (default: this build's libzoq.so)");
    command.add_flag("--json", options->json, "print one JSON object");
    command.footer(exit_status_table);
    command.callback(
        [&command, options, &result] { result.exit_status = run_solve(command, *options); });
}

}  // namespace zoq_cli
