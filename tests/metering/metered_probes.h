// Small functions compiled with the metering pass, for tests that run
// metered code in-process and look at the accumulators and counters around
// it.  Everything else in the test executables is unmetered.
#pragma once

#include <cstdint>

extern "C" {

// --- Instrumented code -------------------------------------------------

// One block that charges nothing.
int probe_returns_constant();

// A loop that calls nothing, `iterations` times round.
std::uint64_t probe_call_free_loop(std::uint64_t iterations);

// The same loop, then sets probe_loop_finished before returning.
std::uint64_t probe_loop_then_mark(std::uint64_t iterations);
extern volatile int probe_loop_finished;

// Its last action is a call of probe_observer (defined by the test, not
// metered); the result comes straight from that call.
std::uint64_t probe_last_call(std::uint64_t x);
std::uint64_t probe_observer(std::uint64_t x);

// Calls three levels deep; the deepest throws, the probe catches and calls
// probe_fault_observer from inside its handler, then returns 7.
int probe_fault_boundary(int depth_seed);
void probe_fault_observer();

// Charges (the call of exit), then ends the process: nothing commits.
[[noreturn]] void probe_work_then_exit(int status);

// --- Memory accounting -------------------------------------------------
// Direct calls of the allocation entry points of zoq/plugin_abi.h, and a
// zoq::vec that asks for no memory.

void *probe_alloc(std::uint64_t size, std::uint64_t align);
void *probe_alloc_zeroed(std::uint64_t size, std::uint64_t align);
void *probe_realloc(void *block, std::uint64_t old_size, std::uint64_t align,
                    std::uint64_t new_size);
void probe_dealloc(void *block, std::uint64_t size, std::uint64_t align);
std::uint64_t probe_empty_vec_round_trip();
}
