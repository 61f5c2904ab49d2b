/*
 * Renders a chart description as one SVG document held in a string. The legend is laid out first,
 * because its number of rows sets the height written into the opening tag. Frame, grid, ticks and
 * markers are appended next, then each series with its legend entry, so curves are painted over
 * the grid. Both drawing steps turn data values into pixels through the same canvas, which keeps
 * ticks and curves aligned. Titles, labels and notes are made printable and XML-escaped before
 * they enter the markup.
 */
#include "report/svg_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "report/printable_text.h"

namespace zoq_report {
namespace {

// Tableau's ten colours: distinct in print and for most colour vision.
constexpr const char *palette[] = {"#4e79a7", "#f28e2b", "#e15759", "#76b7b2", "#59a14f",
                                   "#edc948", "#b07aa1", "#ff9da7", "#9c755f", "#bab0ac"};

// Pixel positions, with y growing downwards as in SVG, so plot_bottom is the larger number. The
// plot area is 650 by 340.
constexpr double width = 760, plot_left = 80, plot_right = 730, plot_top = 50, plot_bottom = 390;
constexpr double legend_row = 20;

// Text as XML holds it, control bytes and bytes that are not UTF-8
// written out (printable_text.h): XML 1.0 has no place for them.
std::string xml(const std::string &text) {
    std::string out;
    // A single pass over the input, so the ampersands of the entities written here are not escaped
    // again. Bytes of multi-byte characters pass through unchanged.
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// xml alone handles only the markup characters; control bytes and bad UTF-8 are dealt with by
// printable, so text needs both steps.
std::string escaped(const std::string &text) { return xml(printable(text)); }

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// 1, 2, 5, 10, ..., 1k, 20k, 1M, 1G: fuel spans many decades.
std::string log_tick_label(double value) {
    static constexpr const char *suffixes[] = {"", "k", "M", "G", "T", "P", "E"};
    // The small addend guards against a logarithm that lands just under a whole number: 1000 read
    // as exponent 2 would have mantissa 10 and come out as "1000", not "1k".
    const int exponent = static_cast<int>(std::floor(std::log10(value) + 1e-9));
    const int mantissa = static_cast<int>(std::lround(value / std::pow(10, exponent)));
    // The suffixes and the zero padding below work only for exponents from 0 up, so fractions are
    // printed plainly.
    if (exponent < 0) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", value);
        return text;
    }
    // 20000 has exponent 4 and mantissa 2: group 1 and one zero give "20k". Past the last suffix
    // the zeros grow instead, so 1e21 is "1000E".
    const int group = std::min(exponent / 3, 6);
    return std::to_string(mantissa) +
           std::string(static_cast<std::size_t>(exponent - 3 * group), '0') + suffixes[group];
}

// Ticks of a log axis: every decade labelled, and the multiples 2..9 of
// each between them, labelled as far as the span leaves room for.
std::vector<std::pair<double, std::string>> log_ticks(double low, double high) {
    const double decades = std::log10(high / low);
    std::vector<std::pair<double, std::string>> ticks;
    // Starts at the power of ten at or below low; its multiples that fall short of low are skipped
    // in the loop.
    for (double decade = std::pow(10, std::floor(std::log10(low) + 1e-9)); decade <= high * 1.001;
         decade *= 10)
        for (int multiple = 1; multiple <= 9; ++multiple) {
            const double value = decade * multiple;
            if (value < low * 0.999 || value > high * 1.001) continue;
            // From 100 to 10000 is two decades, so 100, 200, 500, 1k, 2k, 5k and 10k are labelled.
            // Above 3.3 decades only the powers of ten are.
            const bool labelled = multiple == 1 ||
                                  (decades <= 1.3 && (multiple == 2 || multiple == 3 ||
                                                      multiple == 5 || multiple == 7)) ||
                                  (decades <= 3.3 && (multiple == 2 || multiple == 5));
            // An empty label marks a minor tick: axes draws it with a paler grid line, a shorter
            // tick and no text.
            ticks.emplace_back(value, labelled ? log_tick_label(value) : "");
        }
    return ticks;
}

std::string tick_label(double value) {
    char text[32];
    // Whole numbers avoid %g, which would write 1000000 as 1e+06. The tolerance catches ticks that
    // repeated addition has left slightly off a whole number.
    if (std::fabs(value - std::round(value)) < 1e-9)
        std::snprintf(text, sizeof text, "%.0f", value);
    else
        std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Ticks of a linear axis at 1, 2 or 5 times a power of ten, five to ten of them.
std::vector<double> linear_ticks(double low, double high) {
    const double span = high - low;
    // A span of 0 would put log10(0) into the step below, so it gets a single tick.
    if (span <= 0) return {low};
    const double raw = span / 6;
    const double power = std::pow(10, std::floor(std::log10(raw)));
    double step = power;
    // Picks the first round step not below a sixth of the span. For 0 to 1, raw is 0.167 and power
    // 0.1, so the step is 0.2 and the ticks run 0, 0.2, ... 1.
    for (double factor : {1.0, 2.0, 5.0, 10.0})
        if (raw <= factor * power) {
            step = factor * power;
            break;
        }
    std::vector<double> ticks;
    // The first tick is the first multiple of step at or above low. The slack on the upper end
    // keeps the last tick despite rounding in the additions.
    for (double tick = std::ceil(low / step) * step; tick <= high + step * 1e-9; tick += step)
        ticks.push_back(tick);
    return ticks;
}

// Maps data values to pixels on either axis, linear or logarithmic. It holds a reference, so the
// chart must outlive it.
class canvas {
public:
    explicit canvas(const chart &drawn) : drawn_(drawn) {}

    // Interpolates between the plot's edges, in log10 when the axis is logarithmic: 10 on an axis
    // from 1 to 100 lies halfway, at 405. A log axis needs x_min above 0; values below it, 0
    // included, are drawn at the left edge. Values past x_max are not held back and land beyond
    // the right edge. An axis of no extent puts everything in the middle.
    double x(double value) const {
        const double low = drawn_.log_x ? std::log10(drawn_.x_min) : drawn_.x_min;
        const double high = drawn_.log_x ? std::log10(drawn_.x_max) : drawn_.x_max;
        const double at = drawn_.log_x ? std::log10(std::max(value, drawn_.x_min)) : value;
        return plot_left +
               (high > low ? (at - low) / (high - low) : 0.5) * (plot_right - plot_left);
    }
    // The same as x, but measured up from the bottom edge because SVG's y grows downwards: 0.25 on
    // an axis from 0 to 1 is 390 - 85 = 305.
    double y(double value) const {
        const double low = drawn_.log_y ? std::log10(drawn_.y_min) : drawn_.y_min;
        const double high = drawn_.log_y ? std::log10(drawn_.y_max) : drawn_.y_max;
        const double at = drawn_.log_y ? std::log10(std::max(value, drawn_.y_min)) : value;
        return plot_bottom -
               (high > low ? (at - low) / (high - low) : 0.5) * (plot_bottom - plot_top);
    }

private:
    const chart &drawn_;
};

void axes(std::string &svg, const chart &drawn, const canvas &at) {
    // Frame, grid and ticks.
    svg += "<rect x=\"" + number(plot_left) + "\" y=\"" + number(plot_top) + "\" width=\"" +
           number(plot_right - plot_left) + "\" height=\"" + number(plot_bottom - plot_top) +
           "\" fill=\"none\" stroke=\"#333\"/>\n";
    // Both kinds of axis are reduced to pairs of value and label, so one loop draws them; linear
    // ticks all carry a label.
    std::vector<std::pair<double, std::string>> x_ticks;
    if (drawn.log_x) {
        x_ticks = log_ticks(drawn.x_min, drawn.x_max);
    } else {
        for (double tick : linear_ticks(drawn.x_min, drawn.x_max))
            x_ticks.emplace_back(tick, tick_label(tick));
    }
    for (const auto &[value, label] : x_ticks) {
        const std::string px = number(at.x(value));
        svg += "<line x1=\"" + px + "\" y1=\"" + number(plot_top) + "\" x2=\"" + px + "\" y2=\"" +
               number(plot_bottom) + "\" stroke=\"" + (label.empty() ? "#f0f0f0" : "#ddd") +
               "\"/>\n";
        svg += "<line x1=\"" + px + "\" y1=\"" + number(plot_bottom) + "\" x2=\"" + px +
               "\" y2=\"" + number(plot_bottom + (label.empty() ? 3 : 6)) +
               "\" stroke=\"#333\"/>\n";
        if (!label.empty())
            svg += "<text x=\"" + px + "\" y=\"" + number(plot_bottom + 18) +
                   "\" text-anchor=\"middle\">" + escaped(label) + "</text>\n";
    }
    std::vector<std::pair<double, std::string>> y_ticks;
    if (drawn.log_y) {
        y_ticks = log_ticks(drawn.y_min, drawn.y_max);
    } else {
        // Only the label is scaled to percent; the tick stays at its data value, so 0.2 is drawn
        // at 0.2 and reads "20 %".
        for (double tick : linear_ticks(drawn.y_min, drawn.y_max))
            y_ticks.emplace_back(tick, drawn.y_as_percent
                                           ? tick_label(std::round(tick * 100)) + " %"
                                           : tick_label(tick));
    }
    for (const auto &[tick, label] : y_ticks) {
        const std::string py = number(at.y(tick));
        svg += "<line x1=\"" + number(plot_left) + "\" y1=\"" + py + "\" x2=\"" +
               number(plot_right) + "\" y2=\"" + py + "\" stroke=\"" +
               (label.empty() ? "#f0f0f0" : "#ddd") + "\"/>\n";
        // The text is moved down 4 pixels because SVG places it by its baseline; this centres it
        // roughly on the grid line.
        if (!label.empty())
            svg += "<text x=\"" + number(plot_left - 8) + "\" y=\"" + number(at.y(tick) + 4) +
                   "\" text-anchor=\"end\">" + escaped(label) + "</text>\n";
    }
    // In these markers the field x holds a position on the y axis.
    for (const chart_marker &marker : drawn.y_markers) {
        const std::string py = number(at.y(marker.x));
        svg += "<line x1=\"" + number(plot_left) + "\" y1=\"" + py + "\" x2=\"" +
               number(plot_right) + "\" y2=\"" + py +
               "\" stroke=\"#555\" stroke-dasharray=\"5 4\"/>\n";
        svg += "<text x=\"" + number(plot_left + 6) + "\" y=\"" + number(at.y(marker.x) - 5) +
               "\" font-size=\"11\">" + escaped(marker.label) + "</text>\n";
    }
    svg += "<text x=\"" + number((plot_left + plot_right) / 2) + "\" y=\"" +
           number(plot_bottom + 42) + "\" text-anchor=\"middle\">" + escaped(drawn.x_label) +
           "</text>\n";
    // The note takes the line between the axis label and the legend; render_svg starts the legend
    // 20 pixels lower when there is one.
    if (!drawn.note.empty())
        svg += "<text x=\"" + number((plot_left + plot_right) / 2) + "\" y=\"" +
               number(plot_bottom + 60) + "\" text-anchor=\"middle\" font-size=\"11\">" +
               escaped(drawn.note) + "</text>\n";
    for (const chart_marker &marker : drawn.x_markers) {
        const std::string px = number(at.x(marker.x));
        svg += "<line x1=\"" + px + "\" y1=\"" + number(plot_top) + "\" x2=\"" + px + "\" y2=\"" +
               number(plot_bottom) + "\" stroke=\"#555\" stroke-dasharray=\"5 4\"/>\n";
        // The label ends 4 pixels left of its line, so it reads towards the line from the left.
        svg += "<text x=\"" + number(at.x(marker.x) - 4) + "\" y=\"" + number(plot_top + 14) +
               "\" text-anchor=\"end\" font-size=\"11\">" + escaped(marker.label) + "</text>\n";
    }
    // The text is moved to the middle of the plot's height and then turned about that point, so it
    // reads upwards along the axis.
    svg += "<text transform=\"translate(22 " + number((plot_top + plot_bottom) / 2) +
           ") rotate(-90)\" text-anchor=\"middle\">" + escaped(drawn.y_label) + "</text>\n";
    svg += "<text x=\"" + number(width / 2) +
           "\" y=\"28\" text-anchor=\"middle\" font-size=\"16\">" + escaped(drawn.title) +
           "</text>\n";
}

// Past the palette's ten colours, each further ten get a dash pattern:
// dashes of 8, 4 and 2 pixels, then dash-dot forms with longer and longer
// dashes, so that no two series of one chart share colour and pattern.
std::string dash_attribute(std::size_t index) {
    const std::size_t round = index / std::size(palette);
    if (round == 0) return "";
    static constexpr const char *first[] = {"7 3", "2 2", "9 3 2 3"};
    // Series 10 to 19 are round 1 and get "7 3". From round 4 the first dash is computed: round 4
    // gives "10 3 2 3 2 3" and round 5 "11 3 2 3", so the growing number keeps each round
    // distinct.
    const std::string pattern = round <= std::size(first)
                                    ? first[round - 1]
                                    : std::to_string(round + 6) + " 3 2 3" +
                                          std::string(round % 2 ? "" : " 2 3");  // one dot or two
    return " stroke-dasharray=\"" + pattern + "\"";
}

// Draws one series: its path, the closing bar of a step function, error bars, then point markers
// on top. x_end is where a step function stops unless the series names its own end.
void series(std::string &svg, const chart_series &drawn, const char *colour,
            const std::string &dash, const canvas &at, double x_end) {
    if (!std::isnan(drawn.ends_at)) x_end = drawn.ends_at;
    std::string path;
    for (std::size_t i = 0; i < drawn.points.size(); ++i) {
        // Here px and py are still data values; at turns them into pixels.
        const auto [px, py] = drawn.points[i];
        if (i == 0)
            path += "M" + number(at.x(px)) + " " + number(at.y(py));
        else if (drawn.steps)
            path += " H" + number(at.x(px)) + " V" + number(at.y(py));
        else
            path += " L" + number(at.x(px)) + " " + number(at.y(py));
    }
    // The last step has no next point to reach, so its level is drawn on to x_end.
    if (drawn.steps && !drawn.points.empty()) path += " H" + number(at.x(x_end));
    // A guide line brings its own width and dash pattern, so the dash argument is used only for
    // ordinary series.
    if (!path.empty() && drawn.line)
        svg += "<path d=\"" + path + "\" fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"" +
               (drawn.dashed ? "1\" stroke-dasharray=\"4 3\"" : "2\"" + dash) + "/>\n";
    // The short bar marks a series that stops at an end of its own; one that runs to the axis' end
    // gets none.
    if (drawn.steps && !drawn.points.empty() && !std::isnan(drawn.ends_at)) {
        const double py = at.y(drawn.points.back().second);
        svg += "<line x1=\"" + number(at.x(x_end)) + "\" y1=\"" + number(py - 5) + "\" x2=\"" +
               number(at.x(x_end)) + "\" y2=\"" + number(py + 5) + "\" stroke=\"" + colour +
               "\" stroke-width=\"2\"/>\n";
    }
    // Bars pair with points by index, and the shorter list ends the loop, so an empty list draws
    // none.
    for (std::size_t i = 0; i < drawn.error_bars.size() && i < drawn.points.size(); ++i) {
        const double px = at.x(drawn.points[i].first);
        const std::string low = number(at.y(drawn.error_bars[i].first));
        const std::string high = number(at.y(drawn.error_bars[i].second));
        svg += "<line x1=\"" + number(px) + "\" y1=\"" + low + "\" x2=\"" + number(px) +
               "\" y2=\"" + high + "\" stroke=\"" + colour + "\"/>\n";
        // Caps, so that short bars stay visible beside the marker.
        for (const std::string &end : {low, high})
            svg += "<line x1=\"" + number(px - 4) + "\" y1=\"" + end + "\" x2=\"" + number(px + 4) +
                   "\" y2=\"" + end + "\" stroke=\"" + colour + "\"/>\n";
    }
    // A scatter's points are rings, so that points on one spot still show.
    if (drawn.markers)
        for (const auto &[px, py] : drawn.points)
            svg += "<circle cx=\"" + number(at.x(px)) + "\" cy=\"" + number(at.y(py)) +
                   (drawn.line ? "\" r=\"3\" fill=\"" + std::string(colour) + "\"/>\n"
                               : "\" r=\"3.5\" fill=\"none\" stroke-width=\"1.5\" stroke=\"" +
                                     std::string(colour) + "\"/>\n");
}

// The legend's layout: one column, or two past ten entries, each label
// cut to the width of its column.
struct legend_layout {
    std::size_t columns = 1, rows = 0, characters = 0;
};

// Rows are rounded up: 11 series make two columns of 6 rows. Of each column 40 pixels go to the
// line sample and gaps, and the rest is taken at 6.6 pixels a character, which gives 95 characters
// in one column or 44 in each of two.
legend_layout legend_of(const chart &drawn) {
    legend_layout made;
    made.columns = drawn.series.size() > std::size(palette) ? 2 : 1;
    made.rows = (drawn.series.size() + made.columns - 1) / made.columns;
    const double column_width = (width - plot_left - 10) / static_cast<double>(made.columns);
    made.characters = static_cast<std::size_t>((column_width - 40) / 6.6);
    return made;
}

// Printable text cut to about `characters`, never inside a UTF-8 sequence.
std::string cut_to(const std::string &text, std::size_t characters) {
    if (text.size() <= characters) return text;
    std::size_t end = characters - 1;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) --end;
    return text.substr(0, end) + "\u2026";
}

}  // namespace

std::string render_svg(const chart &drawn) {
    const legend_layout legend = legend_of(drawn);
    const double legend_top = plot_bottom + (drawn.note.empty() ? 62 : 82);
    const double height = legend_top + legend_row * static_cast<double>(legend.rows);
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(width) + "\" height=\"" +
           number(height) + "\" viewBox=\"0 0 " + number(width) + " " + number(height) +
           "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    const canvas at(drawn);
    axes(svg, drawn, at);
    // This must stay the same width that legend_of used, since the labels were cut to fit it.
    const double column_width = (width - plot_left - 10) / static_cast<double>(legend.columns);
    for (std::size_t i = 0; i < drawn.series.size(); ++i) {
        // The palette is indexed by position, so a series with its own colour still uses up its
        // turn.
        const char *colour = drawn.series[i].colour.empty() ? palette[i % std::size(palette)]
                                                            : drawn.series[i].colour.c_str();
        const std::string dash =
            drawn.series[i].dashed ? " stroke-dasharray=\"4 3\"" : dash_attribute(i);
        series(svg, drawn.series[i], colour, dash, at, drawn.x_max);
        // Down the first column, then the second.
        const double left = plot_left + column_width * static_cast<double>(i / legend.rows);
        const double row = legend_top + legend_row * static_cast<double>(i % legend.rows);
        if (drawn.series[i].line)
            svg += "<line x1=\"" + number(left) + "\" y1=\"" + number(row - 4) + "\" x2=\"" +
                   number(left + 24) + "\" y2=\"" + number(row - 4) + "\" stroke=\"" + colour +
                   "\" stroke-width=\"2\"" + dash + "/>\n";
        else
            svg += "<circle cx=\"" + number(left + 12) + "\" cy=\"" + number(row - 4) +
                   "\" r=\"3.5\" fill=\"none\" stroke-width=\"1.5\" stroke=\"" + colour + "\"/>\n";
        // The label is cut after it is made printable, so the limit applies to the text as shown,
        // and before escaping, so an entity such as &amp; cannot be cut in half.
        svg += "<text x=\"" + number(left + 32) + "\" y=\"" + number(row) + "\">" +
               xml(cut_to(printable(drawn.series[i].label), legend.characters)) + "</text>\n";
    }
    return svg + "</svg>\n";
}

}  // namespace zoq_report
