// The metering runtime: the exported counters, the per-thread accumulators,
// the commit and the fuel check.
//
// Compiled without the metering pass: nothing here charges fuel.  The
// shared counters change only by relaxed atomic read-modify-writes; the
// accumulators are plain thread-locals that only their thread touches.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#include "metering.h"
#include "zoq/plugin_abi.h"

#define ZOQ_EXPORT __attribute__((visibility("default")))

extern "C" {
ZOQ_EXPORT std::int64_t __fuel_remaining = 10000;
// Any fixed non-zero value: "ZoqSat" in ASCII.
ZOQ_EXPORT std::uint64_t __runtime_signature = 0x5a6f71536174u;
ZOQ_EXPORT std::int64_t __curr_memory_usage = 0;
ZOQ_EXPORT std::int64_t __total_memory_usage = 0;
ZOQ_EXPORT std::int64_t __max_memory_usage = 0;

// Zero-initialised (.tbss), so every thread starts with both at 0.
ZOQ_METERING_TLS __thread std::int64_t __thread_local_fuel_used;
ZOQ_METERING_TLS __thread std::uint64_t __thread_local_runtime_signature;
}

namespace {

template <typename T>
std::atomic_ref<T> shared(T &counter) noexcept {
    return std::atomic_ref<T>(counter);
}

// Exhaustion prints one line and ends the process once, however many
// threads get here and however often the exiting thread commits again from
// code that runs inside exit().
std::atomic<bool> exhaustion_claimed{false};
ZOQ_METERING_TLS __thread bool this_thread_is_exiting;

[[gnu::noinline, gnu::cold]] void report_exhaustion() noexcept {
    if (this_thread_is_exiting) return;  // a commit from an exit handler
    if (exhaustion_claimed.exchange(true, std::memory_order_relaxed)) {
        // Another thread is printing the line and ending the process; this
        // one must neither print nor exit, nor run on past the budget.
        for (;;) pause();
    }
    this_thread_is_exiting = true;
    const std::uint64_t signature = shared(__runtime_signature).load(std::memory_order_relaxed);
    std::printf("\nRuntime signature: %lu\n", static_cast<unsigned long>(signature));
    std::exit(ZOQ_FUEL_EXHAUSTED_STATUS);
}

}  // namespace

extern "C" {

void __check_fuel(std::int64_t amount) noexcept {
    const std::int64_t before =
        shared(__fuel_remaining).fetch_sub(amount, std::memory_order_relaxed);
    // The stored budget wraps as two's complement, as the atomic does, but
    // the test is on the true difference: a budget near the most negative
    // value would wrap to a large positive one, and still counts as spent.
    if (before < amount) [[unlikely]]
        report_exhaustion();
}

// The common case of a return that has nothing to fold costs two
// thread-local reads and two tests; the shared globals are touched only
// when there is something to fold.
void __commit_tls() noexcept {
    const std::int64_t fuel = __thread_local_fuel_used;
    if (fuel >= 1) {
        __check_fuel(fuel);
        __thread_local_fuel_used = 0;
    }
    const std::uint64_t signature = __thread_local_runtime_signature;
    if (signature != 0) {
        shared(__runtime_signature).fetch_xor(signature, std::memory_order_relaxed);
        __thread_local_runtime_signature = 0;
    }
}

}  // extern "C"
