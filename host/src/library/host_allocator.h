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
    std::int64_t live_bytes = 0;          // requested bytes of the blocks held now
    std::int64_t peak_live_bytes = 0;     // highest live_bytes since the last reset
    std::uint64_t allocations = 0;        // successful zoq_alloc / zoq_alloc_zeroed calls
    std::uint64_t reallocations = 0;      // successful zoq_realloc calls
    std::uint64_t deallocations = 0;      // zoq_dealloc calls
    std::uint64_t injected_failures = 0;  // requests failed on purpose
    std::uint64_t handled_failures = 0;   // zoq_handle_alloc_error calls
    std::uint64_t limit_refusals = 0;     // requests refused by the memory limit
    // The first request the limit refused: its size in bytes, and the bytes
    // held under the limit when it came (both 0 while none was refused).
    std::uint64_t first_refused_bytes = 0;
    std::uint64_t held_at_first_refusal = 0;
};

allocation_statistics read_allocation_statistics() noexcept;

// Sets the counts back to zero and the peak to the bytes live now.  Live
// bytes are not reset: blocks held now are still released later.
void reset_allocation_statistics() noexcept;

// The memory limit: from now on, an allocating request that would take the
// bytes held above those live now past `limit` returns null without
// allocating (the caller's usual allocation failure).  UINT64_MAX lifts the
// limit.  Meant for one call at a time: two threads allocating at once may
// together pass the limit by the size of one request.
void limit_allocations(std::uint64_t limit) noexcept;

// Counts `bytes` held outside the allocator (the host's copies of what the
// call reported) under the memory limit from now on: true when they fit
// beside the bytes held now, and the limit then shrinks by them; false,
// with nothing changed, when they do not.
bool take_from_limit(std::uint64_t bytes) noexcept;

// Fault injection: the n-th allocating request from now on (zoq_alloc,
// zoq_alloc_zeroed or zoq_realloc; n >= 1) returns null without allocating.
// n = 0 disarms.  Only one failure is injected per arming.
void fail_nth_allocation(std::uint64_t n) noexcept;

}  // namespace zoq_host
