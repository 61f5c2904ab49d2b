// Memory accounting as the metering pass inserts it: sequences of calls of
// the allocation entry points, made by metered code (metered_probes.cpp),
// and the three counters they leave.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "metered_probes.h"
#include "metering.h"
#include "probe_allocator.h"

namespace zoq_metering_test {
namespace {

// Replays short sequences of allocator calls through metered code and compares the three memory
// counters with fixed expected values. Each table entry pairs its steps with the current, total
// and peak usage that must stand after the last step. The test body turns a step into a probe
// call, and the slot lets a later step name the block that an earlier one returned. The counters
// are process-wide globals, so they return to zero before each entry, and a host_reset step does
// the same in mid-sequence.
enum class kind { allocate, allocate_zeroed, reallocate, deallocate, host_reset };

// One call on block `slot`: allocate `size`, reallocate `size` -> `new_size`,
// deallocate `size`; `fails` makes the allocator return null.
struct step {
    kind what;
    // Must be 0, 1 or 2: it indexes the three block pointers of the test body.
    int slot = 0;
    std::uint64_t size = 0;
    // Read by reallocate steps only; the other kinds leave it at 0.
    std::uint64_t new_size = 0;
    bool fails = false;
};

struct sequence {
    const char *name;
    std::vector<step> steps;
    // Signed, because freeing a block after a reset takes the current usage below zero.
    std::int64_t current, total, peak;
};

void reset_counters() {
    __curr_memory_usage = 0;
    __total_memory_usage = 0;
    __max_memory_usage = 0;
}

class Accounting : public ::testing::Test {
protected:
    void SetUp() override {
        // The probes are metered and commit; no budget may run out here.
        __fuel_remaining = INT64_MAX / 2;
        reset_counters();
    }
};

// In the shrink-and-grow entry the current usage goes 100, 40, 100. Only the growth of 60 adds to
// the total, giving 160, and the peak becomes 100 when the shrink starts.
TEST_F(Accounting, Sequences) {
    const std::vector<sequence> sequences = {
        {"allocate 100, free it: the peak is taken before the addition",
         {{kind::allocate, 0, 100}, {kind::deallocate, 0, 100}},
         0,
         100,
         0},
        {"allocate 100 then 50",
         {{kind::allocate, 0, 100}, {kind::allocate, 1, 50}},
         150,
         150,
         100},
        {"allocate 100, 50, 1",
         {{kind::allocate, 0, 100}, {kind::allocate, 1, 50}, {kind::allocate, 2, 1}},
         151,
         151,
         150},
        {"zeroed allocations count like the others",
         {{kind::allocate_zeroed, 0, 32}, {kind::allocate, 1, 8}},
         40,
         40,
         32},
        {"shrink 100 to 40: total unchanged, peak raised to what was held",
         {{kind::allocate, 0, 100}, {kind::reallocate, 0, 100, 40}},
         40,
         100,
         100},
        {"shrink 100 to 40 and grow back: the growth counts in total",
         {{kind::allocate, 0, 100}, {kind::reallocate, 0, 100, 40}, {kind::reallocate, 0, 40, 100}},
         100,
         160,
         100},
        {"a failed allocation keeps its bytes", {{kind::allocate, 0, 64, 0, true}}, 64, 64, 0},
        {"a failed reallocation keeps its bytes; the old block stays valid",
         {{kind::allocate, 0, 100},
          {kind::reallocate, 0, 100, 300, true},
          {kind::deallocate, 0, 100}},
         200,
         300,
         100},
        {"the host resets while 64 bytes are held, then they are freed",
         {{kind::allocate, 0, 64}, {kind::host_reset}, {kind::deallocate, 0, 64}},
         -64,
         0,
         0},
        {"a negative current usage never raises the peak",
         {{kind::allocate, 0, 64},
          {kind::host_reset},
          {kind::deallocate, 0, 64},
          {kind::allocate, 1, 10}},
         -54,
         10,
         0},
    };
    for (const sequence &s : sequences) {
        SCOPED_TRACE(s.name);
        // SetUp runs once for the whole table, so without this an entry would start from the
        // counters of the one before.
        reset_counters();
        void *blocks[3] = {};
        for (const step &st : s.steps) {
            // Armed directly before the step's own call, so that no other request can use up the
            // failure.
            if (st.fails) fail_next_allocation();
            void *&block = blocks[st.slot];
            switch (st.what) {
                case kind::allocate: block = probe_alloc(st.size, 8); break;
                case kind::allocate_zeroed: block = probe_alloc_zeroed(st.size, 8); break;
                case kind::reallocate:
                    // On null the slot keeps the old pointer, which the following deallocate step
                    // still has to release.
                    if (void *moved = probe_realloc(block, st.size, 8, st.new_size)) block = moved;
                    break;
                case kind::deallocate:
                    probe_dealloc(block, st.size, 8);
                    block = nullptr;
                    break;
                case kind::host_reset: reset_counters(); break;
            }
        }
        EXPECT_EQ(__curr_memory_usage, s.current);
        EXPECT_EQ(__total_memory_usage, s.total);
        EXPECT_EQ(__max_memory_usage, s.peak);
        // Releases what the sequence left held, after the counters were compared; slots that are
        // empty or already freed hold null, which free ignores.
        for (void *block : blocks) std::free(block);
    }
}

TEST_F(Accounting, AZeroByteRequestReachesNoEntryPointAndCountsNothing) {
    // The allocator's call counts are compared as differences, since earlier tests in the process
    // may have raised them.
    const allocator_calls before = read_allocator_calls();
    EXPECT_EQ(probe_empty_vec_round_trip(), 0u);
    const allocator_calls after = read_allocator_calls();
    EXPECT_EQ(after.allocations, before.allocations);
    EXPECT_EQ(after.deallocations, before.deallocations);
    EXPECT_EQ(__curr_memory_usage, 0);
    EXPECT_EQ(__total_memory_usage, 0);
    EXPECT_EQ(__max_memory_usage, 0);
}

}  // namespace
}  // namespace zoq_metering_test
