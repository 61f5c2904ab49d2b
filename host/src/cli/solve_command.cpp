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

}  // namespace

int solve_command(const std::vector<std::string> &arguments) {
    using zoq_host::input_error;
    const parsed_arguments parsed = parse_arguments(
        arguments, {"track", "seed", "fuel", "hyperparameters", "plugin"}, {"json"});
    const auto track_argument = parsed.option("track");
    if (parsed.positional.size() > 1) throw input_error("solve takes one instance file");
    if (track_argument.has_value() == !parsed.positional.empty())
        throw input_error("solve needs either an instance file or --track, not both");

    zoq_host::solve_request request;
    request.seed = seed_option(parsed);
    const auto fuel = parsed.option("fuel");
    request.fuel_budget = fuel ? parse_fuel(*fuel) : default_fuel_budget;
    request.hyperparameters = parsed.option("hyperparameters");

    const zoq_host::cnf_formula formula =
        track_argument ? zoq_host::generate_formula(request.seed, zoq_host::parse_track(*track_argument))
                       : zoq_host::read_dimacs_file(parsed.positional.front());
    request.formula = &formula;

    const zoq_host::solve_outcome outcome = zoq_host::solve_isolated(plugin_path(parsed), request);
    if (parsed.flag("json")) {
        write_out(stderr, outcome.plugin_output);
        write_out(stdout, json_report(outcome));
    } else {
        write_out(stdout, outcome.plugin_output);
        write_out(stdout, summary_report(formula, outcome));
    }
    return 0;
}

}  // namespace zoq_cli
