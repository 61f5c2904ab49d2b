// The runner's progress on standard error.
//
// On a terminal: one line, redrawn in place a few times a second, with a
// bar, runs done of all, solved so far, runs per second and time left.
// Elsewhere (a log file, a batch system): the same figures as a plain line
// every few seconds.  Quiet: nothing.  Standard output is never touched.
#pragma once

#include <chrono>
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

private:
    void draw();

    style how_;
    std::uint64_t total_, done_, solved_, done_at_start_;
    std::chrono::steady_clock::time_point started_, last_drawn_;
    bool drawn_ = false;
};

}  // namespace zoq_evaluation
