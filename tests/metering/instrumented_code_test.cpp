// Metered code at run time, on the target: functions compiled with the
// metering pass (metered_probes.cpp), watched from unmetered code through
// the accumulators and the exported globals.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "child_run.h"
#include "metered_probes.h"
#include "metering.h"

namespace {

// What the unmetered observers saw while metered code called them.
struct observation {
    std::int64_t pending_fuel = 0;
    std::uint64_t pending_signature = 0;
    std::int64_t fuel_remaining = 0;
} observed;

void observe() {
    observed.pending_fuel = __thread_local_fuel_used;
    observed.pending_signature = __thread_local_runtime_signature;
    observed.fuel_remaining = __fuel_remaining;
}

}  // namespace

extern "C" std::uint64_t probe_observer(std::uint64_t x) {
    observe();
    return x + 1;
}

extern "C" void probe_fault_observer() { observe(); }

namespace zoq_metering_test {
namespace {

constexpr std::int64_t large_budget = INT64_MAX / 2;

// Fuel and signature that one call committed.
struct committed {
    std::int64_t fuel;
    std::uint64_t signature;
};

template <typename Call>
committed commit_of(Call &&call) {
    __fuel_remaining = large_budget;
    const std::uint64_t signature_before = __runtime_signature;
    call();
    return {large_budget - __fuel_remaining, signature_before ^ __runtime_signature};
}

class InstrumentedCode : public ::testing::Test {
protected:
    void SetUp() override {
        __thread_local_fuel_used = 0;
        __thread_local_runtime_signature = 0;
        __fuel_remaining = large_budget;
    }
};

TEST_F(InstrumentedCode, AConstantFunctionAddsNothingButCommitsWhatIsPending) {
    // Left pending by a caller.
    __thread_local_fuel_used = 5;
    __thread_local_runtime_signature = 0x5555;
    const committed c = commit_of([] { EXPECT_EQ(probe_returns_constant(), 42); });
    EXPECT_EQ(c.fuel, 5);
    EXPECT_EQ(c.signature, 0x5555u);
    EXPECT_EQ(__thread_local_fuel_used, 0);
    EXPECT_EQ(__thread_local_runtime_signature, 0u);
}

TEST_F(InstrumentedCode, ACallFreeLoopChargesEveryIterationAndCancelsInPairs) {
    const committed base = commit_of([] { probe_call_free_loop(1000); });
    const committed one_more = commit_of([] { probe_call_free_loop(1001); });
    const committed two_more = commit_of([] { probe_call_free_loop(1002); });
    const std::int64_t per_iteration = one_more.fuel - base.fuel;
    EXPECT_GT(per_iteration, 0);
    EXPECT_EQ(two_more.fuel - base.fuel, 2 * per_iteration);
    EXPECT_GT(base.fuel, 1000 * per_iteration);
    // The loop's constants are mixed an even number of times more.
    EXPECT_EQ(two_more.signature, base.signature);
    EXPECT_NE(one_more.signature, base.signature);
    EXPECT_NE(base.signature, 0u);
}

TEST_F(InstrumentedCode, TheSameRunGivesTheSameCharges) {
    const committed first = commit_of([] { probe_call_free_loop(500); });
    const committed second = commit_of([] { probe_call_free_loop(500); });
    EXPECT_EQ(first.fuel, second.fuel);
    EXPECT_EQ(first.signature, second.signature);
}

TEST_F(InstrumentedCode, ALastCallIsFollowedByTheCommit) {
    const committed c = commit_of([] { EXPECT_EQ(probe_last_call(1), 5u); });
    // The caller's charge was in the thread-locals when it called...
    EXPECT_GT(observed.pending_fuel, 0);
    EXPECT_EQ(observed.fuel_remaining, large_budget);
    // ...and it committed after the call came back, instead of jumping
    // into the callee and leaving the commit to nobody.
    EXPECT_EQ(__thread_local_fuel_used, 0);
    EXPECT_EQ(c.fuel, observed.pending_fuel);
}

TEST_F(InstrumentedCode, AFaultThreeCallsDeepIsCommittedByTheBoundary) {
    const committed c = commit_of([] { EXPECT_EQ(probe_fault_boundary(0), 7); });
    // In the handler: the three abandoned functions committed nothing, and
    // their charges wait in the accumulators.
    EXPECT_EQ(observed.fuel_remaining, large_budget);
    EXPECT_GT(observed.pending_fuel, 0);
    EXPECT_NE(observed.pending_signature, 0u);
    // The boundary's return committed all of it at once.
    EXPECT_GE(c.fuel, observed.pending_fuel);
    EXPECT_EQ(__thread_local_fuel_used, 0);
    EXPECT_EQ(__thread_local_runtime_signature, 0u);
}

TEST_F(InstrumentedCode, AFunctionThatEndsTheProcessCommitsNothing) {
    const child_result child = run_in_child([](int) {
        __fuel_remaining = 1000;
        std::atexit([] {
            std::printf("remaining %lld, pending %s\n", static_cast<long long>(__fuel_remaining),
                        __thread_local_fuel_used > 0 ? "yes" : "no");
        });
        probe_work_then_exit(3);
    });
    ASSERT_TRUE(child.exited());
    EXPECT_EQ(child.exit_status(), 3);
    EXPECT_EQ(child.output, "remaining 1000, pending yes\n");
}

TEST_F(InstrumentedCode, ALongLoopRunsToItsEndAndExhaustsAtTheReturn) {
    const child_result child = run_in_child([](int) {
        __fuel_remaining = 1;
        std::atexit([] { std::printf("loop finished: %d\n", probe_loop_finished); });
        probe_loop_then_mark(100000);
    });
    ASSERT_TRUE(child.exited());
    EXPECT_EQ(child.exit_status(), ZOQ_FUEL_EXHAUSTED_STATUS);
    EXPECT_EQ(child.output, exhaustion_line(__runtime_signature) + "loop finished: 1\n");
}

}  // namespace
}  // namespace zoq_metering_test
