#include "cli/solve_output.h"

#include <cstdint>
#include <cstdio>

#include "library/unit_propagation.h"
#include "satisfiability/sat_varnel/flip_limit.h"

namespace zoq_cli {
namespace {

// Assignments longer than this are summarised, not printed.
constexpr std::size_t shown_assignment_limit = 100;

std::string json_string(const std::string &text) {
    std::string quoted = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"': quoted += "\\\""; break;
            case '\\': quoted += "\\\\"; break;
            case '\n': quoted += "\\n"; break;
            case '\r': quoted += "\\r"; break;
            case '\t': quoted += "\\t"; break;
            default:
                if (c < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", c);
                    quoted += escape;
                } else {
                    quoted += static_cast<char>(c);
                }
        }
    }
    return quoted + "\"";
}

std::string seconds_text(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", seconds);
    return text;
}

template <typename Number>
std::string number_or_null(const std::optional<Number> &value) {
    return value ? std::to_string(*value) : "null";
}

// What the host can tell about a call that returned without a satisfying
// report.  The plug-in reports an assignment beyond the all-false one only
// when every clause is satisfied, and simplifies the formula by unit
// propagation before its search: when the host's own unit propagation
// refutes the formula, so did the plug-in's, and no search could have
// succeeded; otherwise the search ran and gave up.
std::string no_satisfying_save_reason(const zoq_host::cnf_formula &formula) {
    namespace sat_varnel = zoq_algorithms::satisfiability::sat_varnel;
    if (zoq_host::refuted_by_unit_propagation(formula))
        return "result: refuted by unit propagation: the formula is unsatisfiable (unit "
               "propagation from its unit clauses derives the empty clause, as the plug-in's "
               "simplification does before any search)\n";
    return "result: gave up: the plug-in returned without an assignment that satisfies every "
           "clause, and unit propagation does not refute the formula, so it may still be "
           "satisfiable (sat_varnel's search gives up after " +
           std::to_string(sat_varnel::flips_per_variable) + " flips per variable, " +
           std::to_string(sat_varnel::max_flips_for(formula.num_variables)) + " flips here)\n";
}

}  // namespace

std::string summary_report(const zoq_host::cnf_formula &formula,
                           const zoq_host::solve_outcome &outcome) {
    std::string report;
    report += "status: " + std::string(zoq_host::status_name(outcome.status)) + "\n";
    if (!outcome.error_message.empty()) report += "error: " + outcome.error_message + "\n";
    report += "instance: " + std::to_string(formula.num_variables) + " variables, " +
              std::to_string(formula.clause_count()) + " clauses\n";

    std::size_t satisfying = 0;
    for (bool satisfies : outcome.save_satisfies) satisfying += satisfies ? 1 : 0;
    report += "saves: " + std::to_string(outcome.saves.size()) + " (" + std::to_string(satisfying) +
              " satisfying every clause)\n";
    if (outcome.status == zoq_host::solve_status::ok && satisfying == 0)
        report += no_satisfying_save_reason(formula);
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
    report += "runtime signature: " + number_or_null(outcome.runtime_signature) + "\n";
    if (outcome.counters)
        report += "memory: current " + std::to_string(outcome.counters->curr_memory_usage) +
                  ", total " + std::to_string(outcome.counters->total_memory_usage) + ", peak " +
                  std::to_string(outcome.counters->max_memory_usage) + " bytes\n";
    report += "seconds: " + seconds_text(outcome.seconds) + "\n";
    return report;
}

std::optional<std::size_t> last_satisfying_save(const zoq_host::solve_outcome &outcome) {
    for (std::size_t i = outcome.save_satisfies.size(); i-- > 0;)
        if (outcome.save_satisfies[i]) return i;
    return std::nullopt;
}

std::string competition_report(const zoq_host::cnf_formula &formula,
                               const zoq_host::solve_outcome &outcome) {
    const std::optional<std::size_t> solved = last_satisfying_save(outcome);
    if (!solved) {
        std::string report =
            "c status " + std::string(zoq_host::status_name(outcome.status)) + "\n";
        if (outcome.status == zoq_host::solve_status::ok)
            report += "c " + no_satisfying_save_reason(formula);
        return report + "s UNKNOWN\n";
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
    return report + line + "\n";
}

std::string json_report(const zoq_host::solve_outcome &outcome) {
    const bool has_error = outcome.status != zoq_host::solve_status::ok &&
                           outcome.status != zoq_host::solve_status::fuel_exhausted;
    std::string json = "{\"status\":" + json_string(zoq_host::status_name(outcome.status));
    json += ",\"error\":" + (has_error ? json_string(outcome.error_message) : std::string("null"));
    json += ",\"saves\":[";
    for (std::size_t i = 0; i < outcome.saves.size(); ++i) {
        if (i != 0) json += ',';
        json += json_string(zoq_host::assignment_text(outcome.saves[i]));
    }
    json += "],\"satisfied\":";
    json += outcome.last_save_satisfies() ? "true" : "false";

    std::optional<std::int64_t> fuel, current, total, peak;
    if (outcome.counters) {
        fuel = outcome.counters->fuel_remaining;
        current = outcome.counters->curr_memory_usage;
        total = outcome.counters->total_memory_usage;
        peak = outcome.counters->max_memory_usage;
    }
    json += ",\"fuel_remaining\":" + number_or_null(fuel);
    json += ",\"runtime_signature\":" +
            (outcome.runtime_signature ? json_string(std::to_string(*outcome.runtime_signature))
                                       : std::string("null"));
    json += ",\"curr_memory_usage\":" + number_or_null(current);
    json += ",\"total_memory_usage\":" + number_or_null(total);
    json += ",\"max_memory_usage\":" + number_or_null(peak);
    json += ",\"seconds\":" + seconds_text(outcome.seconds);
    return json + "}\n";
}

}  // namespace zoq_cli
