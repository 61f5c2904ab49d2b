// zoq solve (FILE.cnf | --track T) [--seed HEX] [--fuel N]
//           [--hyperparameters JSON] [--plugin PATH] [--json]
//
// One isolated call of the plug-in, with the fuel budget --fuel (by default
// the largest budget, so that only the plug-in's work decides the outcome;
// the plug-in's own value at load is far too small for a search).  Any outcome of a call that ran (ok,
// error, fuel exhausted, crashed) is a completed run with exit status 0;
// the plug-in's own standard output is passed on before the summary, or to
// standard error with --json so that standard output holds only the JSON.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/solve_report.h"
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
    std::string file, track, seed, fuel, hyperparameters, plugin;
    CLI::Option *file_option = nullptr;
    CLI::Option *track_option = nullptr;
    CLI::Option *seed_option = nullptr;
    CLI::Option *fuel_option = nullptr;
    CLI::Option *hyperparameters_option = nullptr;
    CLI::Option *plugin_option = nullptr;
    bool json = false;
};

std::int64_t parse_fuel(const std::string &text) {
    const auto fuel = zoq_host::number_of<std::int64_t>(text);
    if (!fuel)
        throw zoq_host::input_error("invalid --fuel '" + text +
                                    "': expected a signed 64-bit decimal number");
    return *fuel;
}

void write_out(std::FILE *stream, const std::string &text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

int run_solve(const CLI::App &command, const solve_options &options) {
    using zoq_host::input_error;
    reject_extras(command, "solve takes one instance file");
    const auto file = given(options.file_option, options.file);
    const auto track_argument = given(options.track_option, options.track);
    if (track_argument.has_value() == file.has_value())
        throw input_error("solve needs either an instance file or --track, not both");

    zoq_host::solve_request request;
    request.seed = seed_option(given(options.seed_option, options.seed));
    const auto fuel = given(options.fuel_option, options.fuel);
    request.fuel_budget = fuel ? parse_fuel(*fuel) : default_fuel_budget;
    request.hyperparameters = given(options.hyperparameters_option, options.hyperparameters);

    const zoq_host::cnf_formula formula =
        track_argument ? zoq_host::generate_formula(request.seed, zoq_host::parse_track(*track_argument))
                       : zoq_host::read_dimacs_file(*file);
    request.formula = &formula;

    const zoq_host::solve_outcome outcome = zoq_host::solve_isolated(
        plugin_path(given(options.plugin_option, options.plugin)), request);
    if (options.json) {
        write_out(stderr, outcome.plugin_output);
        write_out(stdout, json_report(outcome));
    } else {
        write_out(stdout, outcome.plugin_output);
        write_out(stdout, summary_report(formula, outcome));
    }
    return 0;
}

}  // namespace

void add_solve_command(CLI::App &zoq, command_result &result) {
    CLI::App &command = add_command(
        zoq, "solve",
        "solve one instance through the plug-in, in a child process, and check every reported "
        "assignment");
    auto options = std::make_shared<solve_options>();
    options->file_option = add_text_option(command, "file", options->file, "a DIMACS CNF file");
    options->track_option = add_text_option(command, "--track", options->track,
                                            "generate the instance: num_variables=N,clause_ratio_permille=R");
    options->seed_option = add_text_option(command, "--seed", options->seed,
                                           "64 hex digits, seed byte 0 first (default all zero)");
    options->fuel_option = add_text_option(
        command, "--fuel", options->fuel,
        "the budget stored into the plug-in's __fuel_remaining (default 9223372036854775807)");
    options->hyperparameters_option = add_text_option(
        command, "--hyperparameters", options->hyperparameters, "the hyperparameter text (JSON)");
    options->plugin_option = add_text_option(command, "--plugin", options->plugin,
                                             "the plug-in to load (default: this build's libzoq.so)");
    command.add_flag("--json", options->json, "print one JSON object");
    command.callback([&command, options, &result] {
        result.exit_status = run_solve(command, *options);
    });
}

}  // namespace zoq_cli
