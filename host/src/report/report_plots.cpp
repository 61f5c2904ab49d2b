/*
 * Turns computed report contents into chart descriptions, filling in labels, axis bounds, points
 * and markers. For run lengths, the pools are first flattened into labelled curves; one pass over
 * those curves fits the x axis, and a second builds the series against it, since where a curve
 * starts and whether its budget shows depend on the finished bounds. For a range, each sweep's
 * configuration indices look up the swept value in the results set and the solved fraction in the
 * summaries, so both must be indexed alike.
 */
#include "report/report_plots.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "library/input_error.h"

namespace zoq_report {

namespace {

// Borrows its runs from the report contents, which must outlive the curve.
struct run_length_curve {
    std::string label;
    const run_summary *runs = nullptr;
};

// The largest of 1, 2 or 5 times a power of ten at or below `value`, and
// the smallest at or above it: an axis that fits the data.
double nice_below(double value) {
    // The small addend keeps a power of ten in its own decade when log10 lands just under a whole
    // number. The value must be positive. For 3000 the decade is 1000, 5000 is too large, and 2000
    // is returned.
    const double decade = std::pow(10, std::floor(std::log10(value) + 1e-9));
    for (double multiple : {5.0, 2.0, 1.0})
        if (decade * multiple <= value * (1 + 1e-9)) return decade * multiple;
    return decade;
}

double nice_above(double value) {
    const double decade = std::pow(10, std::floor(std::log10(value) + 1e-9));
    // The 10 covers values between five and ten decades' worth: 3000 gives 5000, but 7000 gives
    // 10000.
    for (double multiple : {1.0, 2.0, 5.0, 10.0})
        if (decade * multiple >= value * (1 - 1e-9)) return decade * multiple;
    return decade * 10;
}

std::vector<run_length_curve> curves_of(const report_contents &contents, bool by_instance) {
    std::vector<run_length_curve> made;
    for (const instance_pool &pool : contents.pools) {
        // A pool of one instance keeps its own label even when curves are drawn by instance.
        if (!by_instance || pool.instances.size() == 1) {
            made.push_back({pool.label, &pool.pooled});
            continue;
        }
        // The pool's configurations share what follows the instance in their labels, so the first
        // one's text from its first comma on is appended to each file name. With no comma, find
        // gives npos, the minimum gives the label's size, and nothing is appended.
        const std::string &label = contents.summaries[pool.configurations.front()].label;
        const std::string rest = label.substr(std::min(label.size(), label.find(',')));
        for (const instance_summary &each : pool.instances)
            made.push_back(
                {std::filesystem::path(each.instance).filename().string() + rest, &each.runs});
    }
    return made;
}

std::string budget_text(std::int64_t budget) { return "fuel budget " + std::to_string(budget); }

}  // namespace

chart run_length_chart(const report_contents &contents, bool by_instance) {
    const std::vector<run_length_curve> curves = curves_of(contents, by_instance);
    chart drawn;
    drawn.title = "Run-length distribution";
    drawn.x_label = "fuel used (log scale)";
    drawn.y_label = "runs solved within that fuel";
    drawn.log_x = true;
    drawn.y_as_percent = true;
    double low = INFINITY, reached = 0;
    std::int64_t largest_budget = 0;
    for (const run_length_curve &curve : curves) {
        // The front is taken as the smallest, so solved_fuel must be in ascending order. Zero fuel
        // is raised to 1 because a log axis cannot show it.
        if (!curve.runs->solved_fuel.empty())
            low = std::min(low, static_cast<double>(
                                    std::max<std::int64_t>(curve.runs->solved_fuel.front(), 1)));
        if (curve.runs->fuel_reached)
            reached = std::max(reached, static_cast<double>(*curve.runs->fuel_reached));
        if (curve.runs->fuel_budget)
            largest_budget = std::max(largest_budget, *curve.runs->fuel_budget);
    }
    if (reached < 1) reached = 1;
    // With no solved run there is no lowest point, so the axis starts a tenth below the furthest
    // fuel reached, though not under 1.
    if (std::isinf(low)) low = std::max(1.0, reached / 10);
    // The curves end at the budget; a budget far beyond every run (the
    // default is all the fuel there is) would squeeze them to the left, so
    // the axis then ends past the runs and says where the budget is.
    const double budget = static_cast<double>(largest_budget);
    // With 3000 reached, a budget of 30000 ends the axis; one of 40000 is left off and the axis
    // ends at 5000.
    const bool budget_on_axis = largest_budget > 0 && budget <= 10 * reached;
    drawn.x_min = nice_below(low);
    drawn.x_max = budget_on_axis ? budget : nice_above(reached);
    // Bounds can coincide, as when the only run solves at 1000 with no budget; a full decade is
    // then shown so the axis has a width.
    if (drawn.x_max <= drawn.x_min) drawn.x_max = drawn.x_min * 10;
    std::vector<std::int64_t> budgets_drawn;
    for (const run_length_curve &curve : curves) {
        const run_summary &runs = *curve.runs;
        chart_series line;
        line.label = curve.label + " (" + std::to_string(runs.solved_fuel.size()) + " of " +
                     std::to_string(runs.fuel_runs) + " solved, " +
                     std::to_string(runs.fuel_runs - runs.solved_fuel.size()) + " censored)";
        line.steps = true;
        line.points.emplace_back(drawn.x_min, 0);
        // Dividing by all fuel runs, not just the solved ones, makes the curve level off at the
        // solved fraction: three solved of four give 0.25, 0.5 and 0.75.
        for (std::size_t i = 0; i < runs.solved_fuel.size(); ++i)
            line.points.emplace_back(
                static_cast<double>(runs.solved_fuel[i]),
                static_cast<double>(i + 1) / static_cast<double>(runs.fuel_runs));
        if (runs.fuel_budget && static_cast<double>(*runs.fuel_budget) <= drawn.x_max) {
            line.ends_at = static_cast<double>(*runs.fuel_budget);
            // Curves that share a budget share one marker; the comparison uses the integers,
            // before conversion to double.
            if (std::find(budgets_drawn.begin(), budgets_drawn.end(), *runs.fuel_budget) ==
                budgets_drawn.end()) {
                budgets_drawn.push_back(*runs.fuel_budget);
                drawn.x_markers.push_back({line.ends_at, budget_text(*runs.fuel_budget)});
            }
        }
        drawn.series.push_back(std::move(line));
    }
    drawn.note =
        budget_on_axis
            ? "Each curve ends at its fuel budget; runs unsolved there are censored, "
              "never counted as solved."
            : "No run came near the fuel budget (" +
                  (largest_budget > 0 ? std::to_string(largest_budget) : std::string("none")) +
                  "); unsolved runs are censored, never counted as solved.";
    return drawn;
}

std::string sweep_label(const results_set &set, const std::vector<configuration_summary> &summaries,
                        const std::vector<std::size_t> &members) {
    // Swaps the first value's concrete instance at the head of the label for the track as written,
    // by cutting as many characters as the instance has. Needs at least one member.
    const configuration &first = set.configurations[members.front()];
    const std::string &label = summaries[members.front()].label;
    return first.identity["track"].get<std::string>() +
           label.substr(std::min(label.size(), first.instance.size()));
}

chart sweep_chart(const results_set &set, const std::vector<configuration_summary> &summaries) {
    if (set.sweeps.empty())
        throw zoq_host::input_error("--sweep-svg needs an evaluation whose track has a range");
    // Dereferencing swept_key relies on read_results listing a sweep only when its key is set.
    const std::string key = *set.configurations[set.sweeps.front().front()].swept_key;
    for (const std::vector<std::size_t> &members : set.sweeps)
        if (*set.configurations[members.front()].swept_key != key)
            throw zoq_host::input_error(
                "--sweep-svg draws one axis: these ranges vary both num_variables and "
                "clause_ratio_permille; report them separately");
    // A clause ratio reads in clauses per variable, as the field writes it.
    const double scale = key == "clause_ratio_permille" ? 1000 : 1;
    chart drawn;
    drawn.title = "Solved fraction";
    drawn.x_label = scale == 1 ? key : "clauses per variable (clause_ratio_permille / 1000)";
    drawn.y_label = "runs solved (95 % Wilson interval)";
    drawn.y_as_percent = true;
    drawn.x_min = INFINITY;
    drawn.x_max = -INFINITY;
    for (const std::vector<std::size_t> &members : set.sweeps) {
        chart_series curve;
        curve.label = sweep_label(set, summaries, members);
        curve.markers = true;
        // The bounds take in each value before the empty ones are skipped, so a value without
        // recorded runs still has its place on the axis, and its missing fraction and interval are
        // not read.
        for (std::size_t index : members) {
            const double value = static_cast<double>(set.configurations[index].swept_value) / scale;
            const configuration_summary &summary = summaries[index];
            drawn.x_min = std::min(drawn.x_min, value);
            drawn.x_max = std::max(drawn.x_max, value);
            if (summary.recorded == 0) continue;
            curve.points.emplace_back(value, *summary.solved_fraction);
            curve.error_bars.emplace_back(summary.solved_interval->low,
                                          summary.solved_interval->high);
        }
        drawn.series.push_back(std::move(curve));
    }
    // Room for the end markers and their error bars' caps.
    const double margin = drawn.x_min == drawn.x_max ? 1 / scale : (drawn.x_max - drawn.x_min) / 20;
    drawn.x_min -= margin;
    drawn.x_max += margin;
    return drawn;
}

}  // namespace zoq_report
