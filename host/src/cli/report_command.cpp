// zoq report (synopsis.cpp has its forms and options).
//
// Merges results files of `zoq evaluate` (shards of one evaluation, or
// several configurations) and prints a section per configuration, the
// instance sets (per instance and pooled), the comparisons of
// configurations that differ only in the plug-in or the hyperparameters,
// and per track with a range its solved fraction by value.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/options.h"
#include "cli/pending_file.h"
#include "cli/text_output.h"
#include "library/input_error.h"
#include "library/text_forms.h"
#include "report/csv_rows.h"
#include "report/report_output.h"
#include "report/report_plots.h"
#include "report/results_set.h"

namespace zoq_cli {
namespace {

struct report_options {
    std::vector<std::string> files;
    std::optional<std::string> svg, sweep_svg, csv, by;
    bool json = false;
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
    reject_extras(command, "report takes results files");
    if (options.files.empty())
        throw zoq_host::input_error("report needs at least one results file");
    if (options.by && *options.by != "instance")
        throw zoq_host::input_error("--by takes 'instance', not '" +
                                    zoq_host::escaped(*options.by) + "'");
    if (options.by && !options.svg) throw zoq_host::input_error("--by instance needs --svg FILE");
    const zoq_report::results_set set = zoq_report::read_results(options.files);
    const zoq_report::report_contents contents = zoq_report::contents_of(set);
    // Every file is made before any is written, so that one that cannot be
    // made (a sweep plot without a range) leaves no file.
    std::optional<std::string> run_length_svg, sweep_svg, csv;
    if (options.svg)
        run_length_svg =
            zoq_report::render_svg(zoq_report::run_length_chart(contents, options.by.has_value()));
    if (options.sweep_svg)
        sweep_svg = zoq_report::render_svg(zoq_report::sweep_chart(set, contents.summaries));
    if (options.csv) csv = zoq_report::csv_rows(contents);
    if ((run_length_svg && !write_output(*options.svg, "--svg", *run_length_svg)) ||
        (sweep_svg && !write_output(*options.sweep_svg, "--sweep-svg", *sweep_svg)) ||
        (csv && !write_output(*options.csv, "--csv", *csv)))
        return exit_not_completed;
    const std::string text =
        options.json ? zoq_report::json_report(contents) : zoq_report::text_report(contents);
    return write_text(stdout, text, "the report") ? exit_completed : exit_not_completed;
}

}  // namespace

void add_report_command(CLI::App &zoq, command_result &result) {
    CLI::App &command = add_command(
        zoq, "report",
        "merge results files of zoq evaluate and print, per configuration and instance set, the "
        "runs, the solved fraction with its 95 % Wilson interval, fuel and seconds to solve "
        "(unsolved runs censored) and memory, and tests of configurations that differ");
    auto options = std::make_shared<report_options>();
    command.add_option("files", options->files, "results files (JSON Lines)");
    command.add_flag("--json", options->json, "print one JSON object");
    add_text_option(command, "--csv", options->csv,
                    "write one line per run, the configuration's fields as columns, into this "
                    "CSV file");
    add_text_option(command, "--svg", options->svg,
                    "draw the run-length distribution into this SVG file");
    add_text_option(command, "--by", options->by,
                    "'instance': one run-length curve per instance, not per instance set");
    add_text_option(command, "--sweep-svg", options->sweep_svg,
                    "draw the solved fraction against a range's value into this SVG file");
    command.callback(
        [&command, options, &result] { result.exit_status = run_report(command, *options); });
}

}  // namespace zoq_cli
