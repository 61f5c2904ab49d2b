// The reference host's allocation entry points (zoq_alloc and friends, see
// zoq/plugin_abi.h), and what tests and benchmarks can ask of them.
//
// Every block carries a small header with the size and alignment it was
// requested with.  zoq_dealloc and zoq_realloc check the pair they are given
// against it and abort the process on a mismatch: a plug-in that releases a
// block with the wrong size is broken, and the sooner it is stopped the
// easier the bug is to find.
#pragma once

#include <cstdint>

namespace zoq_host {

struct allocation_statistics {
    std::int64_t live_bytes = 0;       // requested bytes of the blocks held now
    std::int64_t peak_live_bytes = 0;  // highest live_bytes since the last reset
    std::uint64_t allocations = 0;     // successful zoq_alloc / zoq_alloc_zeroed calls
    std::uint64_t reallocations = 0;   // successful zoq_realloc calls
    std::uint64_t deallocations = 0;   // zoq_dealloc calls
    std::uint64_t injected_failures = 0;       // requests failed on purpose
    std::uint64_t handled_failures = 0;        // zoq_handle_alloc_error calls
};

allocation_statistics read_allocation_statistics() noexcept;

// Sets the counts back to zero and the peak to the bytes live now.  Live
// bytes are not reset: blocks held now are still released later.
void reset_allocation_statistics() noexcept;

// Fault injection: the n-th allocating request from now on (zoq_alloc,
// zoq_alloc_zeroed or zoq_realloc; n >= 1) returns null without allocating.
// n = 0 disarms.  Only one failure is injected per arming.
void fail_nth_allocation(std::uint64_t n) noexcept;

}  // namespace zoq_host
