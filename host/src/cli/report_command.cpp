// zoq report FILE.jsonl... [--json] [--svg FILE] [--sweep-svg FILE]
//
// Merges results files of `zoq evaluate` (shards of one evaluation, or
// several configurations) and prints a table per configuration, the
// comparisons of configurations that differ only in the plug-in or the
// hyperparameters, and per track with a range its solved fraction by value.
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "input_error.h"
#include "report/configuration_summary.h"
#include "report/report_output.h"
#include "report/report_plots.h"
#include "report/results_set.h"

namespace zoq_cli {
namespace {

struct report_options {
    std::vector<std::string> files;
    std::optional<std::string> svg, sweep_svg;
    bool json = false;
};

void write_file(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) throw zoq_host::input_error("cannot write '" + path + "'");
}

int run_report(const CLI::App &command, const report_options &options) {
    reject_extras(command, "report takes results files");
    if (options.files.empty())
        throw zoq_host::input_error("report needs at least one results file");
    const zoq_report::results_set set = zoq_report::read_results(options.files);
    const auto summaries = zoq_report::summarize(set);
    const auto comparisons = zoq_report::compare(set);
    if (options.svg)
        write_file(*options.svg, zoq_report::render_svg(zoq_report::run_length_chart(summaries)));
    if (options.sweep_svg)
        write_file(*options.sweep_svg,
                   zoq_report::render_svg(zoq_report::sweep_chart(set, summaries)));
    const std::string text = options.json ? zoq_report::json_report(set, summaries, comparisons)
                                          : zoq_report::text_report(set, summaries, comparisons);
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
        std::fflush(stdout) != 0) {
        std::perror("zoq: writing the report");
        return 1;
    }
    return 0;
}

}  // namespace

void add_report_command(CLI::App &zoq, command_result &result) {
    CLI::App &command = add_command(
        zoq, "report",
        "merge results files of zoq evaluate and print, per configuration, the runs, the solved "
        "fraction with its 95 % Wilson interval, fuel, seconds and memory");
    auto options = std::make_shared<report_options>();
    command.add_option("files", options->files, "results files (JSON Lines)");
    command.add_flag("--json", options->json, "print one JSON object");
    add_text_option(command, "--svg", options->svg,
                    "draw the run-length distribution into this SVG file");
    add_text_option(command, "--sweep-svg", options->sweep_svg,
                    "draw the solved fraction against a range's value into this SVG file");
    command.callback(
        [&command, options, &result] { result.exit_status = run_report(command, *options); });
}

}  // namespace zoq_cli
