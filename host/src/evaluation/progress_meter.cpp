#include "evaluation/progress_meter.h"

#include <sys/ioctl.h>
#include <unistd.h>
#include <cstdio>

namespace zoq_evaluation {
namespace {

using clock_type = std::chrono::steady_clock;

constexpr auto bar_interval = std::chrono::milliseconds(200);
constexpr auto line_interval = std::chrono::seconds(5);

std::string duration_text(double seconds) {
    const auto whole = static_cast<unsigned long long>(seconds + 0.5);
    char text[32];
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", whole / 3600, whole / 60 % 60,
                      whole % 60);
    else
        std::snprintf(text, sizeof text, "%llu:%02llu", whole / 60, whole % 60);
    return text;
}

unsigned terminal_columns() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col >= 40) return size.ws_col;
    return 80;
}

}  // namespace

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

void progress_meter::draw() {
    const std::string line = figures();
    if (how_ == style::lines) {
        std::fprintf(stderr, "zoq evaluate: %s\n", line.c_str());
    } else {
        // "[=====>     ] " in what the figures leave of the line.
        const std::size_t columns = terminal_columns();
        const std::size_t width =
            columns > line.size() + 12 ? std::min<std::size_t>(columns - line.size() - 4, 40) : 0;
        std::string bar;
        if (width > 0) {
            const std::size_t filled =
                done_ < total_ ? static_cast<std::size_t>(width * done_ / total_) : width;
            bar = "[" + std::string(filled, '=') + (filled < width ? ">" : "") +
                  std::string(width - filled - (filled < width ? 1 : 0), ' ') + "] ";
        }
        // Carriage return and erase-line redraw the one line in place.
        std::fprintf(stderr, "\r\x1b[2K%s%s", bar.c_str(), line.c_str());
    }
    std::fflush(stderr);
    drawn_ = true;
    last_drawn_ = clock_type::now();
}

void progress_meter::tick() {
    if (how_ == style::quiet) return;
    const auto interval = how_ == style::bar ? clock_type::duration(bar_interval)
                                             : clock_type::duration(line_interval);
    if (!drawn_ && how_ == style::bar) return draw();
    if (clock_type::now() - last_drawn_ >= interval) draw();
}

void progress_meter::finish() {
    if (how_ == style::quiet) return;
    draw();
    if (how_ == style::bar) std::fputc('\n', stderr);
    std::fflush(stderr);
}

}  // namespace zoq_evaluation
