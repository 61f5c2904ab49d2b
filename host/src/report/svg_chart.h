// A small SVG line chart: labelled axes (x linear or logarithmic), one
// coloured series per configuration, optional error bars, and a legend
// under the plot, so that no curve can hide it.
#pragma once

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
    bool markers = false;
};

struct chart {
    std::string title, x_label, y_label;
    bool log_x = false;
    double x_min = 0, x_max = 1, y_min = 0, y_max = 1;
    bool y_as_percent = false;
    std::vector<chart_series> series;
};

std::string render_svg(const chart &drawn);

}  // namespace zoq_report
