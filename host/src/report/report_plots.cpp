#include "report/report_plots.h"

#include <algorithm>
#include <cmath>

#include "library/input_error.h"

namespace zoq_report {

chart run_length_chart(const std::vector<configuration_summary> &summaries) {
    chart drawn;
    drawn.title = "Run-length distribution";
    drawn.x_label = "fuel used (log scale)";
    drawn.y_label = "runs solved within that fuel";
    drawn.log_x = true;
    drawn.y_as_percent = true;
    double low = INFINITY, high = 0;
    for (const configuration_summary &summary : summaries)
        if (!summary.solved_fuel.empty()) {
            low = std::min(
                low, static_cast<double>(std::max<std::int64_t>(summary.solved_fuel.front(), 1)));
            high = std::max(high, static_cast<double>(summary.solved_fuel.back()));
        }
    if (high == 0) low = high = 1;  // nothing solved: an empty decade
    drawn.x_min = std::pow(10, std::floor(std::log10(low)));
    drawn.x_max = std::max(std::pow(10, std::ceil(std::log10(high))), drawn.x_min * 10);
    for (const configuration_summary &summary : summaries) {
        chart_series curve;
        curve.label = summary.label + " (" + std::to_string(summary.solved) + " of " +
                      std::to_string(summary.recorded) + " solved)";
        curve.steps = true;
        curve.points.emplace_back(drawn.x_min, 0);
        for (std::size_t i = 0; i < summary.solved_fuel.size(); ++i)
            curve.points.emplace_back(
                static_cast<double>(summary.solved_fuel[i]),
                static_cast<double>(i + 1) / static_cast<double>(summary.recorded));
        drawn.series.push_back(std::move(curve));
    }
    return drawn;
}

std::string sweep_label(const results_set &set, const std::vector<configuration_summary> &summaries,
                        const std::vector<std::size_t> &members) {
    const configuration &first = set.configurations[members.front()];
    const std::string &label = summaries[members.front()].label;
    return first.identity["track"].get<std::string>() +
           label.substr(std::min(label.size(), first.instance.size()));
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
    chart drawn;
    drawn.title = "Solved fraction";
    drawn.x_label = key;
    drawn.y_label = "runs solved (95 % Wilson interval)";
    drawn.y_as_percent = true;
    drawn.x_min = INFINITY;
    drawn.x_max = -INFINITY;
    for (const std::vector<std::size_t> &members : set.sweeps) {
        chart_series curve;
        curve.label = sweep_label(set, summaries, members);
        curve.markers = true;
        for (std::size_t index : members) {
            const double value = static_cast<double>(set.configurations[index].swept_value);
            const configuration_summary &summary = summaries[index];
            drawn.x_min = std::min(drawn.x_min, value);
            drawn.x_max = std::max(drawn.x_max, value);
            if (summary.recorded == 0) continue;
            curve.points.emplace_back(value, summary.solved_fraction);
            curve.error_bars.emplace_back(summary.solved_interval.low,
                                          summary.solved_interval.high);
        }
        drawn.series.push_back(std::move(curve));
    }
    if (drawn.x_min == drawn.x_max) {
        drawn.x_min -= 1;
        drawn.x_max += 1;
    }
    return drawn;
}

}  // namespace zoq_report
