/*
 * Builds two charts from a report's recorded runs: a cactus plot with a curve per pool, and a
 * scatter plot that compares exactly two pools. Both measure a run by fuel or by wall-clock time,
 * as the report chooses, and take a length only from decided runs. Because the length axes are
 * logarithmic, values are raised to floor_of before they are plotted, which keeps zero out of the
 * logarithms. The functions only fill in a chart's data, ranges and labels.
 */
#include "report/competition_plots.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "library/input_error.h"
#include "library/text_forms.h"

namespace zoq_report {
namespace {

// The length of a decided run in the measure, if known.
std::optional<double> decided_length(const recorded_run &run, measure by) {
    return decided(run) ? length_of(run, by) : std::nullopt;
}

// 1, 2 or 5 times a power of ten at or below and at or above a value.
double decade_below(double value) { return std::pow(10, std::floor(std::log10(value))); }
// Both helpers return whole powers of ten: 350 gives 100 below and 1000 above, while 100 gives 100
// both ways. The value must be above zero, which the callers ensure by way of floor_of.
double decade_above(double value) { return std::pow(10, std::ceil(std::log10(value))); }

std::string unit_of(measure by) { return by == measure::fuel ? "fuel" : "seconds (wall-clock)"; }

// The smallest length a log axis shows: a run of no fuel, or solved in no
// measurable time, sits on the axis' end.
double floor_of(measure by) { return by == measure::fuel ? 1 : 1e-4; }

std::string limit_text(measure by, double cap) {
    char fuel[32];
    // %.0f prints the fuel as a whole number without an exponent; 32 bytes are ample for the 19
    // digits of the largest signed 64-bit budget.
    std::snprintf(fuel, sizeof fuel, "%.0f", cap);
    return by == measure::fuel ? "fuel budget " + std::string(fuel)
                               : "time limit " + zoq_host::seconds_text(cap) + " s";
}

}  // namespace

// Sorts the decided lengths of a pool and plots the i-th shortest at x = i, so a point says how
// many runs were decided within that length. Lengths 5, 2 and 9 give the points (1, 2), (2, 5) and
// (3, 9).
chart cactus_chart(const report_contents &contents) {
    const measure by = contents.by;
    chart drawn;
    drawn.title = "Cactus plot";
    drawn.x_label = "runs decided (solved, or proved unsatisfiable)";
    drawn.y_label = unit_of(by) + " (log scale)";
    drawn.log_y = true;
    // low stays infinite until a decided run is seen, which is how the code further down
    // recognises a report without one.
    double low = INFINITY, high = 0;
    std::uint64_t most = 0;
    std::optional<double> cap;
    for (const instance_pool &pool : contents.pools) {
        std::vector<double> lengths;
        std::uint64_t runs = 0;
        for (std::size_t index : pool.configurations)
            for (const auto &[run, recorded] : contents.set.configurations[index].runs) {
                // Counts undecided runs as well, for the "decided of total" in the label and for
                // the width of the x axis.
                ++runs;
                if (const std::optional<double> length = decided_length(recorded, by))
                    lengths.push_back(std::max(*length, floor_of(by)));
            }
        std::sort(lengths.begin(), lengths.end());
        chart_series line;
        line.label = pool.label + " (" + std::to_string(lengths.size()) + " of " +
                     std::to_string(runs) + ")";
        line.markers = lengths.size() <= 60;
        for (std::size_t i = 0; i < lengths.size(); ++i)
            line.points.emplace_back(static_cast<double>(i + 1), lengths[i]);
        if (!lengths.empty()) {
            low = std::min(low, lengths.front());
            high = std::max(high, lengths.back());
        }
        most = std::max<std::uint64_t>(most, runs);
        // The limit is read from the pool's first configuration, so a pool must have at least one;
        // the largest limit among the pools is the one that may be drawn.
        const std::optional<double> limit =
            cap_of(contents.set.configurations[pool.configurations.front()], by);
        if (limit) cap = std::max(cap.value_or(0), *limit);
        drawn.series.push_back(std::move(line));
    }
    if (std::isinf(low)) low = high = floor_of(by);
    drawn.y_min = decade_below(low);
    // The small factor lifts a longest run that lies exactly on a power of ten off the upper edge:
    // 1000 becomes 1000.1, and the axis ends at 10000.
    drawn.y_max = decade_above(high * 1.0001);
    if (drawn.y_max <= drawn.y_min) drawn.y_max = drawn.y_min * 10;
    // The budget, where it is near the runs (the default fuel is all there
    // is, far beyond any run).
    if (cap && *cap <= 10 * high && *cap >= drawn.y_min) {
        // With a longest run of 3000 the axis ends at 10000; a limit of 20000 is within ten times
        // the run, so the axis is stretched to it and the line drawn, while one of 50000 is left
        // out.
        drawn.y_max = std::max(drawn.y_max, *cap);
        drawn.y_markers.push_back({*cap, limit_text(by, *cap)});
    }
    drawn.x_min = 0;
    // At least 1, so that the axis keeps a width when there are no runs.
    drawn.x_max = static_cast<double>(std::max<std::uint64_t>(most, 1));
    drawn.note = "Each curve: its decided runs by length; further right and lower is better.";
    return drawn;
}

// Pairs the results of two pools, places each pair with the first pool on x and the second on y,
// and counts which side was quicker. Any other number of pools raises input_error with their
// labels, so that the user can narrow the selection.
chart scatter_chart(const report_contents &contents) {
    const measure by = contents.by;
    if (contents.pools.size() != 2) {
        // On one line: the message is printed with its control bytes escaped.
        std::string names;
        for (const instance_pool &pool : contents.pools)
            names += (names.empty() ? " '" : ", '") + zoq_host::escaped(pool.label) + "'";
        throw zoq_host::input_error("--scatter draws two configurations, and the report has " +
                                    std::to_string(contents.pools.size()) +
                                    " (choose two with --select KEY=VALUE):" + names);
    }
    const instance_pool &first = contents.pools[0], &second = contents.pools[1];
    const auto cap = [&](const instance_pool &pool) {
        return cap_of(contents.set.configurations[pool.configurations.front()], by);
    };
    // Per unit (an instance, or a run of one instance): the two lengths, an
    // undecided side absent.
    std::vector<std::pair<std::optional<double>, std::optional<double>>> pairs;
    // Undecided runs enter as infinity and sort last, so they weigh on the median without having a
    // length. Of 3, 8 and undecided the median is 8; of 3 and two undecided it is itself
    // undecided, returned as nullopt.
    const auto median = [&](const configuration &each) -> std::optional<double> {
        std::vector<double> lengths;
        for (const auto &[run, recorded] : each.runs)
            lengths.push_back(decided_length(recorded, by).value_or(INFINITY));
        if (lengths.empty()) return std::nullopt;
        std::sort(lengths.begin(), lengths.end());
        const double middle = nearest_rank(lengths, 0.5);
        if (std::isinf(middle)) return std::nullopt;
        return middle;
    };
    std::string unit_name;
    // As soon as either pool covers several instances, a point is an instance; otherwise both hold
    // a single one and a point is a run.
    if (first.instances.size() > 1 || second.instances.size() > 1) {
        unit_name = "instance (median run)";
        std::map<std::string, const configuration *> others;
        for (std::size_t index : second.configurations)
            others[instance_key(contents.set.configurations[index])] =
                &contents.set.configurations[index];
        for (std::size_t index : first.configurations) {
            const configuration &each = contents.set.configurations[index];
            const auto other = others.find(instance_key(each));
            // An instance that one side lacks or never ran is dropped, not counted as undecided,
            // because there is nothing to compare.
            if (other == others.end() || each.runs.empty() || other->second->runs.empty()) continue;
            pairs.emplace_back(median(each), median(*other->second));
        }
    } else {
        unit_name = "run (paired by seed)";
        const configuration &a = contents.set.configurations[first.configurations.front()];
        const configuration &b = contents.set.configurations[second.configurations.front()];
        for (const auto &[run, recorded] : a.runs) {
            const auto other = b.runs.find(run);
            // A run recorded on one side only is skipped in the same way.
            if (other == b.runs.end()) continue;
            pairs.emplace_back(decided_length(recorded, by), decided_length(other->second, by));
        }
    }
    double low = INFINITY, high = 0;
    for (const auto &[x, y] : pairs)
        for (const std::optional<double> &value : {x, y})
            if (value) {
                // Only low is raised to the floor here; high stays as measured, which is why later
                // uses of it apply floor_of again.
                low = std::min(low, std::max(*value, floor_of(by)));
                high = std::max(high, *value);
            }
    for (const std::optional<double> &limit : {cap(first), cap(second)})
        if (limit && *limit <= 10 * std::max(high, floor_of(by))) high = std::max(high, *limit);
    if (std::isinf(low)) low = high = floor_of(by);
    // The undecided sit on the border, a step past every decided run and
    // the limit.
    const double border = std::max(high, floor_of(by)) * 2;
    chart drawn;
    drawn.title = "Per-" + unit_name.substr(0, unit_name.find(' ')) + " scatter";
    drawn.log_x = drawn.log_y = true;
    drawn.x_min = drawn.y_min = decade_below(low);
    // Both axes get the same range, so that the diagonal means equal lengths. With a high of 800
    // the border is at 1600 and the axis ends at 2240, which leaves the undecided points inside
    // the frame.
    drawn.x_max = drawn.y_max = border * 1.4;
    drawn.x_label = first.configuration_label + ": " + unit_of(by);
    drawn.y_label = second.configuration_label + ": " + unit_of(by);
    chart_series diagonal;
    diagonal.label = "equal";
    diagonal.colour = "#999";
    diagonal.dashed = true;
    diagonal.points = {{drawn.x_min, drawn.y_min}, {drawn.x_max, drawn.y_max}};
    std::uint64_t below = 0, above = 0, both_undecided = 0;
    chart_series points;
    points.line = false;
    points.markers = true;
    for (const auto &[x, y] : pairs) {
        const double px = x ? std::max(*x, floor_of(by)) : border;
        const double py = y ? std::max(*y, floor_of(by)) : border;
        // A point below the diagonal has the larger x, so the second pool was quicker. An
        // undecided side sits on the border, beyond any decided one, and so loses to it; ties,
        // including both undecided, count for neither.
        below += px > py;
        above += py > px;
        both_undecided += !x && !y;
        points.points.emplace_back(px, py);
    }
    // Orders the points by x and then y, so that their sequence does not depend on the order of
    // the configurations.
    std::sort(points.points.begin(), points.points.end());
    // above goes with the first pool and below with the second, since a point above the diagonal
    // means that the first took less.
    points.label = std::to_string(pairs.size()) + " per " + unit_name + ": " +
                   first.configuration_label + " quicker in " + std::to_string(above) + ", " +
                   second.configuration_label + " in " + std::to_string(below) + ", " +
                   std::to_string(both_undecided) + " undecided by both";
    drawn.series.push_back(std::move(diagonal));
    drawn.series.push_back(std::move(points));
    drawn.x_markers.push_back({border, "undecided"});
    drawn.y_markers.push_back({border, "undecided"});
    drawn.note = "Log axes; a side that did not decide is drawn on the dashed border.";
    return drawn;
}

}  // namespace zoq_report
