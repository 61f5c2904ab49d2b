// The runner's progress on standard error.
//
// On a terminal: one line, redrawn in place a few times a second, with a
// bar, runs done of all, solved so far, runs per second and time left,
// fitted to the terminal's width (the bar narrows, then goes; a terminal
// narrower than min_columns gets plain lines).
// Elsewhere (a log file, a batch system): the same figures as a plain line
// every few seconds.  Quiet: nothing.  Standard output is never touched.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace zoq_evaluation {

class progress_meter {
public:
    enum class style { bar, lines, quiet };

    // `done` and `solved` were recorded before this session; the rate
    // counts only the runs of this session.
    progress_meter(style how, std::uint64_t total, std::uint64_t done, std::uint64_t solved);

    void run_finished(bool solved);
    // Draws when enough time has passed since the last drawing.
    void tick();
    // The last drawing, and a newline after the bar.
    void finish();

    // The figures as one line, without bar: "512/1000 runs, 431 solved,
    // 61.2 runs/s, 0:08 left".
    std::string figures() const;

    static style style_for_stderr(bool quiet);

    // The narrowest terminal the bar is drawn in; below it the figures go
    // out as plain lines, as elsewhere.
    static constexpr std::size_t min_columns = 20;

    // What one redraw prints in a terminal of `columns` columns: a bar
    // before the figures where both fit, the figures alone (cut to the
    // width) where they do not; never more than columns - 1 characters, so
    // that the line never wraps and the carriage return redraws it.
    static std::string bar_line(const std::string &figures, std::uint64_t done, std::uint64_t total,
                                std::size_t columns);

private:
    void draw();

    style how_;
    std::uint64_t total_, done_, solved_, done_at_start_;
    std::chrono::steady_clock::time_point started_, last_drawn_;
    bool drawn_ = false;
    bool in_place_ = false;  // the last drawing was the bar, redrawn in place
};

}  // namespace zoq_evaluation
