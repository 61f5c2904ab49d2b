// The allocation entry points for the probe tests: malloc-backed, with one
// failure on request, and a count of the calls that reached them.
#pragma once

#include <cstdint>

namespace zoq_metering_test {

struct allocator_calls {
    std::uint64_t allocations = 0;
    std::uint64_t deallocations = 0;
};

allocator_calls read_allocator_calls();

// The next zoq_alloc, zoq_alloc_zeroed or zoq_realloc returns null.
void fail_next_allocation();

}  // namespace zoq_metering_test
