// Compiled with the metering pass (see CMakeLists.txt); see metered_probes.h.
#include "metered_probes.h"

#include <cstdlib>

#include "containers/vec.h"
#include "zoq/plugin_abi.h"

namespace {

// A step the optimiser cannot fold across iterations.
std::uint64_t xorshift(std::uint64_t x) {
    // Each of the three steps is reversible, so a nonzero x never becomes zero.
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
}

// Inlined into both probes, so that nothing commits before their own return.
[[gnu::always_inline]] inline std::uint64_t call_free_loop(std::uint64_t iterations) {
    // Must not be zero: xorshift maps zero to itself, and the loop would then compute nothing.
    std::uint64_t x = 0x9e3779b97f4a7c15u;
#pragma clang loop unroll(disable) vectorize(disable)
    // Kept as one plain iteration per round, because the tests expect 1002 rounds to cost exactly
    // two iterations more than 1000.
    for (std::uint64_t i = 0; i < iterations; ++i) x = xorshift(x);
    return x;
}

struct probe_fault {
    int depth;
};

// Throws when the boundary was given -2 or more: 0 arrives here as 2, while -3 arrives as -1 and
// is returned.
[[gnu::noinline]] int third_level(int seed) {
    if (seed >= 0) throw probe_fault{3};
    return seed;
}

// The multiplication leaves work after the call, so this frame is still active when the throw
// abandons it.
[[gnu::noinline]] int second_level(int seed) { return third_level(seed + 1) * 3; }

[[gnu::noinline]] int first_level(int seed) { return second_level(seed + 1) * 5; }

}  // namespace

extern "C" {

volatile int probe_loop_finished = 0;

int probe_returns_constant() { return 42; }

std::uint64_t probe_call_free_loop(std::uint64_t iterations) { return call_free_loop(iterations); }

std::uint64_t probe_loop_then_mark(std::uint64_t iterations) {
    const std::uint64_t result = call_free_loop(iterations);
    // Set before the return, where the commit may end the process; an exit handler can then see
    // that the loop finished.
    probe_loop_finished = 1;
    return result;
}

// For x = 1 the observer receives 4 and returns 5.
std::uint64_t probe_last_call(std::uint64_t x) { return probe_observer(x * 3 + 1); }

int probe_fault_boundary(int depth_seed) {
    try {
        return first_level(depth_seed);
    } catch (const probe_fault &) {
        probe_fault_observer();
    }
    // Reached only through the handler; this return commits what the abandoned functions left
    // pending.
    return 7;
}

void probe_work_then_exit(int status) { std::exit(status); }

void *probe_alloc(std::uint64_t size, std::uint64_t align) { return zoq_alloc(size, align); }

void *probe_alloc_zeroed(std::uint64_t size, std::uint64_t align) {
    return zoq_alloc_zeroed(size, align);
}

void *probe_realloc(void *block, std::uint64_t old_size, std::uint64_t align,
                    std::uint64_t new_size) {
    // The three integers share one type, so a swapped order would still compile.
    return zoq_realloc(block, old_size, align, new_size);
}

void probe_dealloc(void *block, std::uint64_t size, std::uint64_t align) {
    zoq_dealloc(block, size, align);
}

std::uint64_t probe_empty_vec_round_trip() {
    zoq::vec<std::uint64_t> empty = zoq::vec<std::uint64_t>::with_capacity(0);
    zoq::vec<std::uint64_t> moved = std::move(empty);
    // Both vectors are destroyed before the caller reads the allocator's counts again, so a
    // release would show there too.
    return moved.capacity();
}
}
