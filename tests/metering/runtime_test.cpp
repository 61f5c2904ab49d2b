// The metering runtime on its own: the commit's arithmetic, exhaustion (its
// line, its status, one report however many threads or exit-time commits
// meet it), and per-thread accumulators.  The accumulators are set by hand
// here, as metered code would leave them.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "child_run.h"
#include "metering.h"

namespace zoq_metering_test {
namespace {

constexpr std::uint64_t initial_signature = 0x5a6f71536174u;

void set_pending(std::int64_t fuel, std::uint64_t signature) {
    __thread_local_fuel_used = fuel;
    __thread_local_runtime_signature = signature;
}

class Runtime : public ::testing::Test {
protected:
    void SetUp() override {
        __fuel_remaining = 10000;
        __runtime_signature = initial_signature;
        set_pending(0, 0);
    }
};

TEST_F(Runtime, StartsWithTheValuesAtLoad) {
    // Fresh process: the globals as the object file carries them.
    const child_result child = run_in_child([](int) {
        std::printf("%lld %llu %lld %lld %lld %lld %llu", static_cast<long long>(__fuel_remaining),
                    static_cast<unsigned long long>(__runtime_signature),
                    static_cast<long long>(__curr_memory_usage),
                    static_cast<long long>(__total_memory_usage),
                    static_cast<long long>(__max_memory_usage),
                    static_cast<long long>(__thread_local_fuel_used),
                    static_cast<unsigned long long>(__thread_local_runtime_signature));
    });
    ASSERT_TRUE(child.exited());
    EXPECT_EQ(child.output, "10000 " + std::to_string(initial_signature) + " 0 0 0 0 0");
    EXPECT_NE(initial_signature, 0u);
}

struct commit_case {
    const char *name;
    std::int64_t budget;
    std::int64_t pending_fuel;
    std::uint64_t pending_signature;
    std::int64_t fuel_left;
    std::uint64_t signature_mixed;  // XORed into the global
    std::int64_t fuel_pending_after;
};

TEST_F(Runtime, CommitArithmetic) {
    const commit_case cases[] = {
        {"9999 of the 10000 at load leave 1", 10000, 9999, 0x1234, 1, 0x1234, 0},
        {"a charge equal to the budget leaves 0", 5, 5, 0, 0, 0, 0},
        {"nothing pending touches nothing", 7, 0, 0, 7, 0, 0},
        {"a signature alone is mixed in", 7, 0, 0xabcdef, 7, 0xabcdef, 0},
        {"a negative accumulator is neither checked nor reset", 7, -3, 0, 7, 0, -3},
        {"a zero-charge commit passes a spent budget", 0, 0, 0xff, 0, 0xff, 0},
        {"a zero-charge commit passes a negative budget", -5, 0, 0, -5, 0, 0},
        // One block of charge 4 run twice: its constant cancels out.
        {"a block run twice charges twice and mixes nothing", 100, 8, 0x77 ^ 0x77, 92, 0, 0},
        {"the top bit of the signature is an ordinary bit", 10, 1, 1ull << 63, 9, 1ull << 63, 0},
        {"the largest budget and the largest charge leave 0", INT64_MAX, INT64_MAX, 0, 0, 0, 0},
        {"the largest budget less one unit", INT64_MAX, 1, 0, INT64_MAX - 1, 0, 0},
    };
    for (const commit_case &c : cases) {
        SCOPED_TRACE(c.name);
        __fuel_remaining = c.budget;
        __runtime_signature = initial_signature;
        set_pending(c.pending_fuel, c.pending_signature);
        __commit_tls();
        EXPECT_EQ(__fuel_remaining, c.fuel_left);
        EXPECT_EQ(__runtime_signature, initial_signature ^ c.signature_mixed);
        EXPECT_EQ(__thread_local_fuel_used, c.fuel_pending_after);
        EXPECT_EQ(__thread_local_runtime_signature, 0u);
    }
}

TEST_F(Runtime, ACommitOfNothingCostsNothingTwice) {
    set_pending(5, 0x55);
    __commit_tls();
    __commit_tls();
    EXPECT_EQ(__fuel_remaining, 9995);
    EXPECT_EQ(__runtime_signature, initial_signature ^ 0x55);
}

TEST_F(Runtime, ThreadsStartWithEmptyAccumulators) {
    set_pending(123, 456);
    std::int64_t fuel = -1;
    std::uint64_t signature = 1;
    std::thread([&] {
        fuel = __thread_local_fuel_used;
        signature = __thread_local_runtime_signature;
    }).join();
    EXPECT_EQ(fuel, 0);
    EXPECT_EQ(signature, 0u);
    EXPECT_EQ(__thread_local_fuel_used, 123);  // untouched by the other thread
    set_pending(0, 0);
}

// Commits from several threads at once end at the same totals as any
// sequential order: relaxed read-modify-writes lose nothing.
TEST_F(Runtime, ConcurrentCommitsLoseNothing) {
    constexpr int threads = 4;
    constexpr int commits_per_thread = 20000;
    __fuel_remaining = 1'000'000'000;
    std::atomic<int> ready{0};
    std::vector<std::thread> workers;
    std::uint64_t expected_mix = 0;
    for (int t = 0; t < threads; ++t) {
        const std::uint64_t constant = 0x1111111111111111ull * static_cast<std::uint64_t>(t + 1);
        // An odd number of commits per thread leaves each constant in.
        expected_mix ^= constant;
        workers.emplace_back([&ready, constant] {
            ready.fetch_add(1);
            while (ready.load() < threads) {
            }
            for (int i = 0; i < commits_per_thread + 1; ++i) {
                set_pending(3, constant);
                __commit_tls();
            }
        });
    }
    for (std::thread &worker : workers) worker.join();
    EXPECT_EQ(__fuel_remaining, 1'000'000'000 - 3LL * threads * (commits_per_thread + 1));
    EXPECT_EQ(__runtime_signature, initial_signature ^ expected_mix);
}

// --- Exhaustion, each in a process of its own ------------------------------

struct exhaustion_case {
    const char *name;
    std::int64_t budget;
    std::uint64_t signature_before;
    std::int64_t first_commit;  // fuel of a commit that must pass
    std::int64_t exhausting_commit;
    std::uint64_t pending_signature;  // mixed by the exhausting thread
};

TEST(Exhaustion, PrintsTheSignatureOnceAndExitsWith87) {
    const exhaustion_case cases[] = {
        {"charge 5 against a budget of 3", 3, initial_signature, 0, 5, 0x99},
        {"a budget of 0 and any charge", 0, initial_signature, 0, 1, 0},
        {"a negative budget", -100, 42, 0, 1, 0},
        {"exactly 0 left, then one more unit", 10, 7, 10, 1, 0x5},
        {"a signature with its top bit set prints unsigned", 1, 0xfedcba9876543210u, 0, 2, 0},
        // The subtraction overflows: wrapped, the budget would turn into a
        // large positive one and never run out.
        {"the most negative budget and one unit", INT64_MIN, 9, 0, 1, 0},
        {"a negative budget and a charge that overflows it", -2, 9, 0, INT64_MAX, 0},
    };
    for (const exhaustion_case &c : cases) {
        SCOPED_TRACE(c.name);
        const child_result child = run_in_child([&c](int) {
            __fuel_remaining = c.budget;
            __runtime_signature = c.signature_before;
            if (c.first_commit != 0) {
                set_pending(c.first_commit, 0);
                __commit_tls();
            }
            set_pending(c.exhausting_commit, c.pending_signature);
            __commit_tls();
            std::printf("returned from an exhausting commit\n");
        });
        ASSERT_TRUE(child.exited());
        EXPECT_EQ(child.exit_status(), ZOQ_FUEL_EXHAUSTED_STATUS);
        // The fuel step comes first: the line does not hold the pending
        // signature of the exhausting commit.
        EXPECT_EQ(child.output, exhaustion_line(c.signature_before));
    }
}

TEST(Exhaustion, TheBudgetIsSpentInWholeCommits) {
    const child_result child = run_in_child([](int) {
        __fuel_remaining = 3;
        // Read the result from inside exit(), after the exhausting commit.
        std::atexit([] { std::printf("left %lld\n", static_cast<long long>(__fuel_remaining)); });
        set_pending(5, 0);
        __commit_tls();
    });
    ASSERT_TRUE(child.exited());
    EXPECT_EQ(child.exit_status(), ZOQ_FUEL_EXHAUSTED_STATUS);
    EXPECT_EQ(child.output, exhaustion_line(initial_signature) + "left -2\n");
}

TEST(Exhaustion, TwoThreadsExhaustingAtOnceGiveOneLine) {
    // Repeated, so that the threads really meet in the exhaustion path.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        const child_result child = run_in_child([](int) {
            __fuel_remaining = 0;
            std::atomic<int> ready{0};
            auto exhaust = [&ready] {
                ready.fetch_add(1);
                while (ready.load() < 2) {
                }
                set_pending(1, 0);
                __commit_tls();
            };
            std::thread other(exhaust);
            exhaust();
            other.join();
            std::printf("both threads returned\n");
        });
        ASSERT_TRUE(child.exited());
        EXPECT_EQ(child.exit_status(), ZOQ_FUEL_EXHAUSTED_STATUS);
        EXPECT_EQ(child.output, exhaustion_line(initial_signature));
    }
}

TEST(Exhaustion, ACommitFromExitTimeCodeReturns) {
    const child_result child = run_in_child([](int) {
        std::atexit([] {
            // Metered code running inside exit() on the exiting thread.
            set_pending(1, 0x42);
            __commit_tls();
            std::printf("exit-time commit returned\n");
        });
        __fuel_remaining = 0;
        set_pending(1, 0);
        __commit_tls();
    });
    ASSERT_TRUE(child.exited());
    EXPECT_EQ(child.exit_status(), ZOQ_FUEL_EXHAUSTED_STATUS);
    EXPECT_EQ(child.output, exhaustion_line(initial_signature) + "exit-time commit returned\n");
}

}  // namespace
}  // namespace zoq_metering_test
