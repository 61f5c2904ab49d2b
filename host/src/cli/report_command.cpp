// zoq report (synopsis.cpp has its forms and options).
//
// Merges results files of `zoq evaluate` (shards of one evaluation, or
// several configurations, plug-ins and external solvers), keeps those
// --select names, and prints a ranked summary with the paired tests, then
// on request a section per configuration, the instance sets (per instance
// and pooled), the comparisons of configurations that differ only in the
// solver or the hyperparameters, and per track with a range its solved
// fraction by value.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/known_plugins.h"
#include "cli/options.h"
#include "cli/pending_file.h"
#include "cli/text_output.h"
#include "library/input_error.h"
#include "library/text_forms.h"
#include "report/competition_plots.h"
#include "report/configuration_selection.h"
#include "report/csv_rows.h"
#include "report/report_output.h"
#include "report/report_plots.h"
#include "report/results_set.h"

namespace zoq_cli {
namespace {

struct report_options {
    std::vector<std::string> files, selections;
    std::optional<std::string> svg, sweep_svg, cactus, scatter, csv, by;
    bool json = false, details = false, seconds = false;
};

// Writes a file of an option (a chart, the CSV); false, said on standard
// error, when it cannot.
bool write_output(const std::string &path, const char *option, const std::string &contents) {
    pending_file file(path, std::string(option) + " file");
    file.stream() << contents;
    if (file.commit()) return true;
    std::fprintf(stderr, "zoq: cannot write %s file '%s'\n", option,
                 zoq_host::escaped(path).c_str());
    return false;
}

int run_report(const CLI::App &command, const report_options &options) {
    reject_extras(command, "report takes results files and directories");
    if (options.files.empty())
        throw zoq_host::input_error("report needs at least one results file");
    if (options.by && *options.by != "instance")
        throw zoq_host::input_error("--by takes 'instance', not '" +
                                    zoq_host::escaped(*options.by) + "'");
    if (options.by && !options.svg) throw zoq_host::input_error("--by instance needs --svg FILE");
    std::vector<zoq_report::selection> selections;
    for (const std::string &text : options.selections)
        selections.push_back(zoq_report::parse_selection(text));
    zoq_report::results_set read =
        zoq_report::read_results(zoq_report::results_files(options.files));
    // Files that name no plug-in (format version 2): the name of the
    // plug-in whose file it is, as --plugin takes it.
    for (zoq_report::configuration &each : read.configurations)
        if (each.name_from_file)
            if (const known_plugin *known = known_plugin_of_file(each.plugin))
                each.name = known->name;
    const zoq_report::results_set set = zoq_report::selected(read, selections);
    const zoq_report::report_contents contents =
        zoq_report::contents_of(set, zoq_report::measure_of(set, options.seconds));
    // Every file is made before any is written, so that one that cannot be
    // made (a sweep plot without a range) leaves no file.
    std::vector<std::pair<const char *, const std::optional<std::string> *>> outputs;
    std::vector<std::string> made;
    const auto make = [&](const char *option, const std::optional<std::string> &path,
                          const auto &render) {
        if (!path) return;
        outputs.emplace_back(option, &path);
        made.push_back(render());
    };
    make("--svg", options.svg, [&] {
        return zoq_report::render_svg(
            zoq_report::run_length_chart(contents, options.by.has_value()));
    });
    make("--sweep-svg", options.sweep_svg,
         [&] { return zoq_report::render_svg(zoq_report::sweep_chart(set, contents.summaries)); });
    make("--cactus", options.cactus,
         [&] { return zoq_report::render_svg(zoq_report::cactus_chart(contents)); });
    make("--scatter", options.scatter,
         [&] { return zoq_report::render_svg(zoq_report::scatter_chart(contents)); });
    make("--csv", options.csv, [&] { return zoq_report::csv_rows(contents); });
    for (std::size_t i = 0; i < outputs.size(); ++i)
        if (!write_output(**outputs[i].second, outputs[i].first, made[i]))
            return exit_not_completed;
    const std::string text = options.json ? zoq_report::json_report(contents)
                                          : zoq_report::text_report(contents, options.details);
    return write_text(stdout, text, "the report") ? exit_completed : exit_not_completed;
}

}  // namespace

void add_report_command(CLI::App &zoq, command_result &result) {
    CLI::App &command = add_command(
        zoq, "report",
        "merge results files of zoq evaluate and print a summary, one line per configuration "
        "over its instances ranked by PAR-2: solved with its 95 % Wilson interval, median, PAR-2 "
        "and PAR-10, then the paired tests of configurations that differ, Holm-adjusted; "
        "--details adds a section per configuration, instance set, comparison and range");
    auto options = std::make_shared<report_options>();
    command.add_option("files", options->files,
                       "results files (JSON Lines), or directories: every *.jsonl directly "
                       "inside, in natural order");
    command.add_flag("--json", options->json, "print one JSON object");
    command.add_flag("--details", options->details,
                     "after the summary, a section per configuration, instance set, "
                     "comparison and range");
    command.add_flag("--seconds", options->seconds,
                     "measure run lengths in wall-clock seconds, not fuel (always when a "
                     "configuration has no fuel: an external solver)");
    command
        .add_option("--select", options->selections,
                    "keep the configurations whose KEY is one of the VALUEs "
                    "(KEY=VALUE[,VALUE...]; keys: plugin, solver, num_variables, "
                    "clause_ratio_permille, instance, or a hyperparameter); repeatable, "
                    "all must hold")
        ->type_name("KEY=VALUE")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    add_text_option(command, "--csv", options->csv,
                    "write one line per run, the configuration's fields as columns, into this "
                    "CSV file");
    add_text_option(command, "--svg", options->svg,
                    "draw the run-length distribution into this SVG file");
    add_text_option(command, "--by", options->by,
                    "'instance': one run-length curve per instance, not per instance set");
    add_text_option(command, "--sweep-svg", options->sweep_svg,
                    "draw the solved fraction against a range's value into this SVG file");
    add_text_option(command, "--cactus", options->cactus,
                    "draw the cactus plot (each configuration's decided runs by length) into "
                    "this SVG file");
    add_text_option(command, "--scatter", options->scatter,
                    "draw the per-instance scatter of two configurations (log axes, "
                    "undecided on the border) into this SVG file");
    command.callback(
        [&command, options, &result] { result.exit_status = run_report(command, *options); });
}

}  // namespace zoq_cli
