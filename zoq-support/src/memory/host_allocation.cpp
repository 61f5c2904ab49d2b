/*
 * Turns a failed host allocation into a fault carrying the requested size and alignment, reported
 * at the place passed in.
 */
#include "memory/host_allocation.h"

#include "fault.h"

namespace zoq::memory {

void raise_allocation_failure(std::uint64_t size, std::uint64_t align, std::source_location where) {
    raise_fault_format(where, "memory allocation of %llu bytes (alignment %llu) failed",
                       static_cast<unsigned long long>(size),
                       static_cast<unsigned long long>(align));
}

}  // namespace zoq::memory
