/*
 * Backs the zoq_ allocation entry points with malloc, realloc and free, counting allocations and
 * frees in plain globals that read_allocator_calls copies out. A test arms a failure with
 * fail_next_allocation, and the next allocating or resizing call spends it; resizing is not
 * counted.
 */
#include "probe_allocator.h"

#include <cstdlib>
#include <cstring>

#include "zoq/plugin_abi.h"

namespace zoq_metering_test {
namespace {

allocator_calls calls;
bool fail_next = false;

// Clears the flag as it reads it, so one request fails exactly one call.
bool take_failure() {
    const bool fail = fail_next;
    fail_next = false;
    return fail;
}

// malloc's alignment covers every alignment the probes ask for.
void *obtain(std::uint64_t size) { return std::malloc(size == 0 ? 1 : size); }

}  // namespace

allocator_calls read_allocator_calls() { return calls; }
void fail_next_allocation() { fail_next = true; }

}  // namespace zoq_metering_test

using namespace zoq_metering_test;

extern "C" {
void *zoq_alloc(uint64_t size, uint64_t) {
    ++calls.allocations;
    return take_failure() ? nullptr : obtain(size);
}

void *zoq_alloc_zeroed(uint64_t size, uint64_t) {
    ++calls.allocations;
    if (take_failure()) return nullptr;
    void *block = obtain(size);
    std::memset(block, 0, size);
    return block;
}

void *zoq_realloc(void *block, uint64_t, uint64_t, uint64_t new_size) {
    return take_failure() ? nullptr : std::realloc(block, new_size == 0 ? 1 : new_size);
}

void zoq_dealloc(void *block, uint64_t, uint64_t) {
    ++calls.deallocations;
    std::free(block);
}

void zoq_handle_alloc_error(uint64_t, uint64_t) {}
}
