/*
 * Runs one isolated solve over a formula left empty and turns the outcome into either a plain
 * return or an input_error carrying the plug-in's own words.
 */
#include "cli/hyperparameter_check.h"

#include "cli/options.h"
#include "library/cnf_formula.h"
#include "library/input_error.h"
#include "library/solve_run.h"

namespace zoq_cli {
namespace {

// Strips LF and CR alike from the end, so a report ending in "\r\n\n" loses three characters; line
// breaks inside the text stay.
std::string without_trailing_newlines(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

}  // namespace

void check_hyperparameters(const std::string &plugin_path, const std::string &text,
                           std::optional<std::uint64_t> memory_limit,
                           std::optional<double> time_limit_seconds) {
    // The request holds a pointer to this formula, so it must stay alive until solve_isolated
    // returns.
    const zoq_host::cnf_formula empty;
    zoq_host::solve_request request;
    request.formula = &empty;
    request.fuel_budget = default_fuel_budget;
    request.hyperparameters = text;
    request.memory_limit = memory_limit;
    request.time_limit_seconds = time_limit_seconds;
    const zoq_host::solve_outcome outcome = zoq_host::solve_isolated(plugin_path, request);
    if (outcome.status == zoq_host::solve_status::ok ||
        outcome.status == zoq_host::solve_status::time_limit)
        return;

    std::string message =
        "--hyperparameters: the plug-in refuses the text (a call on the empty "
        "instance ended with status " +
        std::string(zoq_host::status_name(outcome.status));
    // The message is optional: without one the parenthesis closes right after the status name.
    if (!outcome.error_message.empty()) message += ": " + outcome.error_message;
    message += ")";
    throw zoq_host::input_error(message, without_trailing_newlines(outcome.plugin_errors));
}

}  // namespace zoq_cli
