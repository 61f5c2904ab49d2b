// A small SVG line chart: labelled axes (x linear or logarithmic, with
// ticks between the decades), one series per configuration or instance,
// optional error bars, dashed markers across either axis (a budget), and a
// legend under the plot, so that no curve can hide it.  Past ten series
// the colours repeat with another dash pattern, each further ten with a
// pattern of its own, so that any number of curves stay apart, and the
// legend takes two columns.
#pragma once

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace zoq_report {

struct chart_series {
    std::string label;
    std::vector<std::pair<double, double>> points;  // (x, y), x ascending
    // Per point (y low, y high), or empty for none.
    std::vector<std::pair<double, double>> error_bars;
    bool steps = false;  // a step function: level until the next point
    // Where a step function ends, with a short bar across it; NaN: at the
    // axis' end, without one.
    double ends_at = NAN;
    bool markers = false;
    bool line = true;     // false: the points alone (a scatter plot)
    std::string colour;   // empty: the series' own from the palette
    bool dashed = false;  // a guide line, thin and dashed
};

struct chart_marker {
    double x = 0;
    std::string label;
};

struct chart {
    std::string title, x_label, y_label;
    bool log_x = false, log_y = false;
    double x_min = 0, x_max = 1, y_min = 0, y_max = 1;
    bool y_as_percent = false;
    std::vector<chart_series> series;
    std::vector<chart_marker> x_markers, y_markers;
    std::string note;  // a line under the axis label
};

std::string render_svg(const chart &drawn);

}  // namespace zoq_report
