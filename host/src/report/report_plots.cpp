/*
 * Builds two charts as data, axis ranges, labels and series of points, and returns them for the
 * caller to use. For the run-length chart, pools become labelled curves, each curve's runs are put
 * in the report's measure, and one pass over all of them settles a shared log axis before a second
 * pass lays out the steps. For the sweep chart, each range of configurations becomes one series of
 * solved fractions with error bars. Both read summaries that were computed beforehand and change
 * none of them, and the sweep chart throws an input error when no single axis fits.
 */
#include "report/report_plots.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "library/input_error.h"
#include "library/text_forms.h"

namespace zoq_report {

namespace {

// Borrows its runs from the report contents, so a curve must not outlive them.
struct run_length_curve {
    std::string label;
    const run_summary *runs = nullptr;
    std::size_t configuration = 0;  // one the curve stands for
};

// The largest of 1, 2 or 5 times a power of ten at or below `value`, and
// the smallest at or above it: an axis that fits the data.
double nice_below(double value) {
    // The small addend keeps a power of ten whose logarithm rounds just short of a whole number in
    // its own decade. The value must be above zero. For 30 the decade is 10, and the first
    // multiple that fits is 20.
    const double decade = std::pow(10, std::floor(std::log10(value) + 1e-9));
    for (double multiple : {5.0, 2.0, 1.0})
        if (decade * multiple <= value * (1 + 1e-9)) return decade * multiple;
    return decade;
}

// The mirror of nice_below, trying multiples upwards: 30 gives 50, and an exact 100 stays 100.
double nice_above(double value) {
    const double decade = std::pow(10, std::floor(std::log10(value) + 1e-9));
    for (double multiple : {1.0, 2.0, 5.0, 10.0})
        if (decade * multiple >= value * (1 - 1e-9)) return decade * multiple;
    return decade * 10;
}

// Makes one pooled curve per pool, or one per instance when asked, so a pool of three instances
// gives one curve or three. A pool of a single instance keeps its pool label either way.
std::vector<run_length_curve> curves_of(const report_contents &contents, bool by_instance) {
    std::vector<run_length_curve> made;
    for (const instance_pool &pool : contents.pools) {
        if (!by_instance || pool.instances.size() == 1) {
            made.push_back({pool.label, &pool.pooled, pool.configurations.front()});
            continue;
        }
        // Label parts are taken from the pool's first configuration and shared by all its
        // instances; only the file name in front differs.
        const configuration_summary &first = contents.summaries[pool.configurations.front()];
        const std::string rest = label_text(first.label_parts, false, std::string());
        for (const instance_summary &each : pool.instances)
            made.push_back({std::filesystem::path(each.instance).filename().string() +
                                (rest.empty() ? "" : ", " + rest),
                            &each.runs, each.configuration});
    }
    return made;
}

// A curve's runs in the report's measure.
struct measured_runs {
    // The order matters: the chart takes the front as the smallest value and an element's position
    // as the number of runs solved by then.
    std::vector<double> solved;  // sorted
    std::uint64_t runs = 0;
    std::optional<double> budget, reached;
    std::string budget_label;  // exact: a budget near 2^63 has no double of its own
};

// Leaves the budget empty for seconds, because the limit belongs to the configuration and
// run_length_chart fills it in afterwards.
measured_runs measured(const run_summary &runs, measure by) {
    measured_runs made;
    if (by == measure::fuel) {
        for (std::int64_t fuel : runs.solved_fuel) made.solved.push_back(static_cast<double>(fuel));
        made.runs = runs.fuel_runs;
        if (runs.fuel_budget) {
            made.budget = static_cast<double>(*runs.fuel_budget);
            made.budget_label = "fuel budget " + std::to_string(*runs.fuel_budget);
        }
        if (runs.fuel_reached) made.reached = static_cast<double>(*runs.fuel_reached);
    } else {
        made.solved = runs.solved_seconds;
        made.runs = runs.recorded;
        // With no recorded runs, reached stays empty and so cannot stretch the axis.
        if (runs.recorded) made.reached = runs.seconds_reached;
    }
    return made;
}

std::string time_limit_text(double seconds) {
    return "time limit " + zoq_host::seconds_text(seconds) + " s";
}

}  // namespace

chart run_length_chart(const report_contents &contents, bool by_instance) {
    const std::vector<run_length_curve> curves = curves_of(contents, by_instance);
    const measure by = contents.by;
    chart drawn;
    drawn.title = "Run-length distribution";
    drawn.x_label =
        std::string(by == measure::fuel ? "fuel used" : "seconds (wall-clock)") + " (log scale)";
    drawn.y_label =
        std::string("runs solved within that ") + (by == measure::fuel ? "fuel" : "time");
    drawn.log_x = true;
    drawn.y_as_percent = true;
    // The smallest value a log axis shows: a run of no fuel, or solved in
    // no measurable time, sits on the axis' left end.
    const double floor = by == measure::fuel ? 1 : 1e-4;
    // First pass: the axis limits depend on every curve, so they must be known before any curve is
    // given its starting point or its end.
    std::vector<measured_runs> all;
    std::vector<std::optional<double>> budgets;
    double low = INFINITY, reached = 0, largest_budget = 0;
    std::string largest_label = "none";
    for (std::size_t i = 0; i < curves.size(); ++i) {
        all.push_back(measured(*curves[i].runs, by));
        // Seconds end at the time limit, which the configuration holds.
        if (by == measure::seconds)
            all.back().budget =
                cap_of(contents.set.configurations[curves[i].configuration], measure::seconds);
        if (by == measure::seconds && all.back().budget)
            all.back().budget_label = time_limit_text(*all.back().budget);
        const measured_runs &runs = all.back();
        if (!runs.solved.empty()) low = std::min(low, std::max(runs.solved.front(), floor));
        if (runs.reached) reached = std::max(reached, *runs.reached);
        if (runs.budget && *runs.budget > largest_budget) {
            largest_budget = *runs.budget;
            largest_label = runs.budget_label;
        }
    }
    // Both ends must be above zero for the logarithms in nice_below and nice_above.
    if (reached < floor) reached = floor;
    // Nothing was solved, so the axis starts about a decade left of the furthest run: 5000 reached
    // gives 500.
    if (std::isinf(low)) low = std::max(floor, reached / 10);
    // The curves end at the budget; a budget far beyond every run (the
    // default is all the fuel there is) would squeeze them to the left, so
    // the axis then ends past the runs and says where the budget is.
    const bool budget_on_axis = largest_budget > 0 && largest_budget <= 10 * reached;
    drawn.x_min = nice_below(low);
    drawn.x_max = budget_on_axis ? largest_budget : nice_above(reached);
    // If every value is 100, both ends round to 100; this widens the axis to 1000 so that it has a
    // length.
    if (drawn.x_max <= drawn.x_min) drawn.x_max = drawn.x_min * 10;
    std::vector<double> budgets_drawn;
    for (std::size_t i = 0; i < curves.size(); ++i) {
        const measured_runs &runs = all[i];
        chart_series line;
        // The others are censored, as the note under the axis says.
        line.label = curves[i].label + " (" + std::to_string(runs.solved.size()) + " of " +
                     std::to_string(runs.runs) + " solved)";
        line.steps = true;
        line.points.emplace_back(drawn.x_min, 0);
        // Divides by all runs, solved or not: three solved out of four step to 0.25, 0.5 and 0.75
        // and stop there. With no runs the loop body is never entered, so nothing is divided by
        // zero.
        for (std::size_t j = 0; j < runs.solved.size(); ++j)
            line.points.emplace_back(runs.solved[j],
                                     static_cast<double>(j + 1) / static_cast<double>(runs.runs));
        // Curves with the same budget share one marker, while each still ends at it.
        if (runs.budget && *runs.budget <= drawn.x_max) {
            line.ends_at = *runs.budget;
            if (std::find(budgets_drawn.begin(), budgets_drawn.end(), *runs.budget) ==
                budgets_drawn.end()) {
                budgets_drawn.push_back(*runs.budget);
                drawn.x_markers.push_back({line.ends_at, runs.budget_label});
            }
        }
        drawn.series.push_back(std::move(line));
    }
    const char *limit = by == measure::fuel ? "fuel budget" : "time limit";
    drawn.note = budget_on_axis
                     ? std::string("Each curve ends at its ") + limit +
                           "; runs unsolved there are censored, never counted as solved."
                     : "No run came near the " +
                           (largest_budget > 0 ? largest_label : std::string(limit) + " (none)") +
                           "; unsolved runs are censored, never counted as solved.";
    return drawn;
}

// Expects a non-empty range in order of its swept value, since the first and last members give its
// ends. Sweeping num_variables from 100 to 300 at a ratio of 4260 reads
// "num_variables=100:300,clause_ratio_permille=4260".
std::string sweep_label(const results_set &set, const std::vector<configuration_summary> &summaries,
                        const std::vector<std::size_t> &members) {
    const configuration &first = set.configurations[members.front()];
    const configuration &last = set.configurations[members.back()];
    const std::string &key = *first.swept_key;
    const std::string range =
        std::to_string(first.swept_value) + ":" + std::to_string(last.swept_value);
    const std::string track = key == "num_variables"
                                  ? "num_variables=" + range + ",clause_ratio_permille=" +
                                        std::to_string(*first.clause_ratio_permille)
                                  : "num_variables=" + std::to_string(*first.num_variables) +
                                        ",clause_ratio_permille=" + range;
    const std::string rest = label_text(summaries[members.front()].label_parts, false, "");
    return track + (rest.empty() ? "" : ", " + rest);
}

chart sweep_chart(const results_set &set, const std::vector<configuration_summary> &summaries) {
    if (set.sweeps.empty())
        throw zoq_host::input_error("--sweep-svg needs an evaluation whose track has a range");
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
        for (std::size_t index : members) {
            const double value = static_cast<double>(set.configurations[index].swept_value) / scale;
            const configuration_summary &summary = summaries[index];
            drawn.x_min = std::min(drawn.x_min, value);
            drawn.x_max = std::max(drawn.x_max, value);
            // A configuration without recorded runs still widens the axis but gets no point. The
            // check must come before the fraction and interval are dereferenced, and skipping both
            // keeps points and error bars paired by index.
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
