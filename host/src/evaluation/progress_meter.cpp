/*
 * Counts finished runs and writes their figures to standard error, as a bar redrawn in place or as
 * plain lines. A caller reports runs with run_finished, calls tick between them and ends with
 * finish; counting a run draws nothing by itself. tick decides whether a drawing is due, and draw
 * builds the text with figures and, on a wide enough terminal, fits it with bar_line. The time of
 * the last drawing and whether it was in place are kept between calls.
 */
#include "evaluation/progress_meter.h"

#include <sys/ioctl.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>

namespace zoq_evaluation {
namespace {

using clock_type = std::chrono::steady_clock;

constexpr auto bar_interval = std::chrono::milliseconds(200);
constexpr auto line_interval = std::chrono::seconds(5);

std::string duration_text(double seconds) {
    // The added half rounds to the nearest second: 59.6 becomes 60 and prints as 1:00, 3725.4
    // prints as 1:02:05.
    const auto whole = static_cast<unsigned long long>(seconds + 0.5);
    char text[32];
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", whole / 3600, whole / 60 % 60,
                      whole % 60);
    else
        std::snprintf(text, sizeof text, "%llu:%02llu", whole / 60, whole % 60);
    return text;
}

// The bar's widths, between its brackets.
constexpr std::size_t widest_bar = 40;
constexpr std::size_t narrowest_bar = 10;

// The width of standard error's terminal, or 80 when it does not say.
std::size_t terminal_columns() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

}  // namespace

// last_drawn_ is set from started_, so started_ must stay declared before it.
progress_meter::progress_meter(style how, std::uint64_t total, std::uint64_t done,
                               std::uint64_t solved)
    : how_(how),
      total_(total),
      done_(done),
      solved_(solved),
      done_at_start_(done),
      started_(clock_type::now()),
      last_drawn_(started_) {}

progress_meter::style progress_meter::style_for_stderr(bool quiet) {
    if (quiet) return style::quiet;
    return isatty(STDERR_FILENO) ? style::bar : style::lines;
}

void progress_meter::run_finished(bool solved) {
    ++done_;
    solved_ += solved ? 1 : 0;
}

std::string progress_meter::figures() const {
    const double elapsed = std::chrono::duration<double>(clock_type::now() - started_).count();
    const std::uint64_t this_session = done_ - done_at_start_;
    // A rate of 0 leaves the time left out below, where it would be the divisor. With 488 runs to
    // go at 61.2 runs/s, 7.97 seconds remain, shown as 0:08.
    const double rate = elapsed > 0 ? static_cast<double>(this_session) / elapsed : 0;
    char text[160];
    std::snprintf(text, sizeof text, "%llu/%llu runs, %llu solved, %.1f runs/s",
                  static_cast<unsigned long long>(done_), static_cast<unsigned long long>(total_),
                  static_cast<unsigned long long>(solved_), rate);
    std::string line = text;
    if (this_session == 0 && done_ == total_)
        line += ", none left to run";
    else if (done_ == total_)
        line += ", " + duration_text(elapsed) + " taken";
    else if (rate > 0 && done_ < total_)
        line += ", " + duration_text(static_cast<double>(total_ - done_) / rate) + " left";
    return line;
}

std::string progress_meter::bar_line(const std::string &figures, std::uint64_t done,
                                     std::uint64_t total, std::size_t columns) {
    // The last column stays free: a line that fills it wraps in some
    // terminals, and the next carriage return would redraw only the wrap.
    const std::size_t room = columns > 0 ? columns - 1 : 0;
    // "[=====>     ] ": the brackets and a space around the bar.
    constexpr std::size_t frame = 3;
    // Figures of 49 characters leave a bar of 27 in 80 columns (79 - 49 - 3); below 63 columns
    // fewer than 10 remain and the bar goes. This test also keeps the unsigned subtraction below
    // from wrapping.
    if (figures.size() + frame + narrowest_bar > room) return figures.substr(0, room);
    const std::size_t width = std::min(widest_bar, room - figures.size() - frame);
    // Multiplying before dividing keeps the fraction: 27 * 512 / 1000 fills 13 places. A total of
    // 0 gives a full bar instead of a division by zero.
    const std::size_t filled =
        total != 0 ? static_cast<std::size_t>(width * std::min(done, total) / total) : width;
    // A full bar has no head: with one, the count of spaces below would wrap below zero.
    const std::size_t head = filled < width ? 1 : 0;
    return "[" + std::string(filled, '=') + std::string(head, '>') +
           std::string(width - filled - head, ' ') + "] " + figures;
}

void progress_meter::draw() {
    const std::string line = figures();
    // Plain lines take 0 columns, which is under min_columns and so never in place.
    const std::size_t columns = how_ == style::bar ? terminal_columns() : 0;
    in_place_ = columns >= min_columns;
    if (!in_place_) {
        std::fprintf(stderr, "zoq evaluate: %s\n", line.c_str());
    } else {
        // Carriage return and erase-line redraw the one line in place.
        std::fprintf(stderr, "\r\x1b[2K%s", bar_line(line, done_, total_, columns).c_str());
    }
    std::fflush(stderr);
    drawn_ = true;
    last_drawn_ = clock_type::now();
}

void progress_meter::tick() {
    if (how_ == style::quiet) return;
    // A terminal may be narrowed or widened while the runs go on.
    const bool in_place = how_ == style::bar && terminal_columns() >= min_columns;
    const auto interval =
        in_place ? clock_type::duration(bar_interval) : clock_type::duration(line_interval);
    // The bar appears on the first tick; plain lines wait a whole interval from the start.
    if (!drawn_ && in_place) return draw();
    if (clock_type::now() - last_drawn_ >= interval) draw();
}

void progress_meter::finish() {
    if (how_ == style::quiet) return;
    // Drawn whatever the interval says, so that the last runs are counted in what stays on the
    // screen.
    draw();
    if (in_place_) std::fputc('\n', stderr);
    std::fflush(stderr);
}

}  // namespace zoq_evaluation
