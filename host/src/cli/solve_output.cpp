#include "cli/solve_output.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "cli/exit_status.h"
#include "cli/text_output.h"

#include <nlohmann/json.hpp>

#include "evaluation/results_format.h"
#include "library/text_forms.h"
#include "library/unit_propagation.h"

#include "cli/known_plugins.h"

namespace zoq_cli {
namespace {

// Assignments longer than this are summarised, not printed.
constexpr std::size_t shown_assignment_limit = 100;

// What the host can tell about a call that returned without a satisfying
// report.  The plug-in reports an assignment beyond the all-false one only
// when every clause is satisfied, and simplifies the formula by unit
// propagation before its search: when the host's own unit propagation
// refutes the formula, so did the plug-in's, and no search could have
// succeeded; otherwise the search ran and gave up.
// `refuted`: whether the host's unit propagation refutes the formula.
std::string no_satisfying_save_reason(bool refuted, const std::string &plugin_path) {
    if (refuted)
        return "result: refuted by unit propagation: the formula is unsatisfiable (unit "
               "propagation from its unit clauses derives the empty clause, as the plug-in's "
               "simplification does before any search)\n";
    // The plug-in's own words for its flip limit, when it is one of the build.
    const known_plugin *plugin = known_plugin_of_file(plugin_path);
    const std::string limit = plugin != nullptr ? plugin->gives_up_after : "its flip limit";
    return "result: gave up: the plug-in returned without an assignment that satisfies every "
           "clause, and unit propagation does not refute the formula, so it may still be "
           "satisfiable (the search gives up after " +
           limit + ")\n";
}

}  // namespace

std::string summary_report(const zoq_host::cnf_formula &formula,
                           const zoq_host::solve_outcome &outcome, const std::string &plugin_path) {
    std::string report;
    report += "status: " + std::string(zoq_host::status_name(outcome.status)) + "\n";
    // The message may carry a plug-in's or the system's text.
    if (!outcome.error_message.empty())
        report += "error: " + zoq_host::without_controls(outcome.error_message) + "\n";
    report += "instance: " + std::to_string(formula.num_variables) + " variables, " +
              std::to_string(formula.clause_count()) + " clauses\n";

    std::size_t satisfying = 0;
    for (bool satisfies : outcome.save_satisfies) satisfying += satisfies ? 1 : 0;
    report += "saves: " + std::to_string(outcome.saves.size()) + " (" + std::to_string(satisfying) +
              " satisfying every clause)\n";
    if (outcome.status == zoq_host::solve_status::ok && satisfying == 0)
        report +=
            no_satisfying_save_reason(zoq_host::refuted_by_unit_propagation(formula), plugin_path);
    if (!outcome.saves.empty()) {
        report += "last save satisfies every clause: " +
                  std::string(outcome.last_save_satisfies() ? "yes" : "no") + "\n";
        const std::vector<std::uint8_t> &last = outcome.saves.back();
        if (last.size() <= shown_assignment_limit)
            report += "last assignment: " + zoq_host::assignment_text(last) + "\n";
        else
            report += "last assignment: " + std::to_string(last.size()) +
                      " values, more than the " + std::to_string(shown_assignment_limit) +
                      " shown here (--json prints them all)\n";
    }

    const std::string budget =
        outcome.fuel_before ? std::to_string(*outcome.fuel_before) : std::string("unknown");
    if (outcome.counters) {
        report += "fuel: " + std::to_string(outcome.counters->fuel_remaining) + " remaining, " +
                  std::to_string(outcome.fuel_used().value_or(0)) + " used of " + budget + "\n";
    } else if (outcome.status == zoq_host::solve_status::fuel_exhausted) {
        report += "fuel: exhausted (budget " + budget + ")\n";
    }
    report +=
        "runtime signature: " + zoq_evaluation::number_or_null(outcome.runtime_signature).dump() +
        "\n";
    if (outcome.counters)
        report += "memory: current " + std::to_string(outcome.counters->curr_memory_usage) +
                  ", total " + std::to_string(outcome.counters->total_memory_usage) + ", peak " +
                  std::to_string(outcome.counters->max_memory_usage) + " bytes\n";
    report += "seconds: " + zoq_host::seconds_text(outcome.seconds) + "\n";
    return report;
}

// Scans from the back. The test reads i before the decrement, so the body sees size - 1 down to 0
// and the unsigned index never wraps inside it: flags {1, 0, 1, 0} give 2, and an empty list gives
// nullopt.
std::optional<std::size_t> last_satisfying_save(const zoq_host::solve_outcome &outcome) {
    for (std::size_t i = outcome.save_satisfies.size(); i-- > 0;)
        if (outcome.save_satisfies[i]) return i;
    return std::nullopt;
}

competition_output competition_report(const zoq_host::cnf_formula &formula,
                                      const zoq_host::solve_outcome &outcome,
                                      const std::string &plugin_path) {
    const std::optional<std::size_t> solved = last_satisfying_save(outcome);
    if (!solved) {
        std::string report =
            "c status " + std::string(zoq_host::status_name(outcome.status)) + "\n";
        const bool refuted = zoq_host::refuted_by_unit_propagation(formula);
        if (outcome.status == zoq_host::solve_status::ok)
            report += "c " + no_satisfying_save_reason(refuted, plugin_path);
        if (refuted) return {report + "s UNSATISFIABLE\n", exit_unsatisfiable};
        return {report + "s UNKNOWN\n", exit_completed};
    }
    // "v" lines of whole literals, each line short enough to read.
    constexpr std::size_t line_limit = 78;
    std::string report = "s SATISFIABLE\n";
    std::string line = "v";
    const std::vector<std::uint8_t> &values = outcome.saves[*solved];
    for (std::size_t v = 0; v <= values.size(); ++v) {
        const std::string literal =
            v == values.size() ? "0" : (values[v] != 0 ? "" : "-") + std::to_string(v + 1);
        if (line.size() + 1 + literal.size() > line_limit) {
            report += line + "\n";
            line = "v";
        }
        line += " " + literal;
    }
    return {report + line + "\n", exit_satisfiable};
}

bool write_json_report(std::FILE *stream, const zoq_host::solve_outcome &outcome) {
    const zoq_evaluation::run_figures figures = zoq_evaluation::figures_of(outcome);
    const bool has_error = outcome.status != zoq_host::solve_status::ok &&
                           outcome.status != zoq_host::solve_status::fuel_exhausted;
    // The object in three pieces: the fields before "saves", the saves,
    // and the fields after them.
    nlohmann::ordered_json before;
    before["status"] = figures.status;
    before["error"] = has_error ? nlohmann::ordered_json(figures.error) : nullptr;
    nlohmann::ordered_json after;
    after["satisfied"] = figures.satisfied;
    after["fuel_remaining"] = zoq_evaluation::number_or_null(figures.fuel_remaining);
    after["fuel_used"] = zoq_evaluation::number_or_null(figures.fuel_used);
    zoq_evaluation::put_measures(after, figures);
    std::string text = zoq_evaluation::json_line(before);
    text.back() = ',';
    text += "\"saves\":[";
    bool written = std::fputs(text.c_str(), stream) >= 0;
    // Each save goes out in pieces: its text is as long as the save, and
    // the saves may take up the whole memory limit already.
    char piece[1 << 16];
    for (std::size_t i = 0; written && i < outcome.saves.size(); ++i) {
        const std::vector<std::uint8_t> &save = outcome.saves[i];
        written = std::fputs(i != 0 ? ",\"" : "\"", stream) >= 0;
        for (std::size_t at = 0; written && at < save.size(); at += sizeof piece) {
            const std::size_t size = std::min(sizeof piece, save.size() - at);
            for (std::size_t j = 0; j < size; ++j) {
                const std::uint8_t value = save[at + j];
                piece[j] = value == 0 ? '0' : value == 1 ? '1' : '?';
            }
            written = std::fwrite(piece, 1, size, stream) == size;
        }
        written = written && std::fputc('"', stream) != EOF;
    }
    if (!written) {
        std::fprintf(stderr, "zoq: cannot write the report: %s\n", std::strerror(errno));
        return false;
    }
    text = zoq_evaluation::json_line(after);
    text.front() = ',';
    return write_text(stream, "]" + text + "\n", "the report");
}

}  // namespace zoq_cli
