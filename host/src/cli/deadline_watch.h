// A deadline for work that cannot be stopped part-way, such as generating
// a track's instance: unless the work disarms it first, the watch's own
// thread runs `on_expiry` at the deadline, which reports and ends the
// process.  Disarming after the deadline has passed waits for that end.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace zoq_cli {

class deadline_watch {
public:
    // `on_expiry` must end the process (it runs with the watch locked).
    deadline_watch(std::chrono::steady_clock::time_point deadline, std::function<void()> on_expiry);
    ~deadline_watch();
    deadline_watch(const deadline_watch &) = delete;
    deadline_watch &operator=(const deadline_watch &) = delete;

    void disarm();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool disarmed_ = false;
    std::thread watcher_;
};

}  // namespace zoq_cli
