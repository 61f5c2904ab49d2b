/*
 * Starts a thread that waits on a condition variable until disarm() sets the flag or the deadline
 * passes.
 */
#include "cli/deadline_watch.h"

namespace zoq_cli {

deadline_watch::deadline_watch(std::chrono::steady_clock::time_point deadline,
                               std::function<void()> on_expiry)
    : watcher_([this, deadline, on_expiry = std::move(on_expiry)] {
          std::unique_lock<std::mutex> lock(mutex_);
          // The flag is tested before waiting, so a disarm() that precedes the wait is not missed.
          if (!changed_.wait_until(lock, deadline, [this] { return disarmed_; })) on_expiry();
      }) {}

deadline_watch::~deadline_watch() { disarm(); }

void deadline_watch::disarm() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        disarmed_ = true;
    }
    changed_.notify_all();
    if (watcher_.joinable()) watcher_.join();
}

}  // namespace zoq_cli
