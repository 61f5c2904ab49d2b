// The module's only way to obtain memory: the host's allocation entry points.
//
// Every buffer is requested with its true size and alignment and released
// with the same pair.  A null result goes to the host's failure handler; if
// that returns, the request faults.  Zero-byte requests never reach the host:
// callers use a dangling, suitably aligned address instead.
//
// These wrappers are inline so that each entry-point call sits in the code
// that asked for the memory; the metering accounting is attached to those
// calls.
#pragma once

#include <cstdint>
#include <source_location>

#include "zoq/plugin_abi.h"

namespace zoq::memory {

[[noreturn]] void raise_allocation_failure(std::uint64_t size, std::uint64_t align,
                                           std::source_location where);

// Largest request a buffer may make: sizes must fit a signed 64-bit count.
inline constexpr std::uint64_t max_request = static_cast<std::uint64_t>(INT64_MAX);

inline void *allocate(std::uint64_t size, std::uint64_t align,
                      std::source_location where = std::source_location::current()) {
    void *block = zoq_alloc(size, align);
    if (block == nullptr) [[unlikely]] {
        zoq_handle_alloc_error(size, align);
        raise_allocation_failure(size, align, where);
    }
    return block;
}

inline void *allocate_zeroed(std::uint64_t size, std::uint64_t align,
                             std::source_location where = std::source_location::current()) {
    void *block = zoq_alloc_zeroed(size, align);
    if (block == nullptr) [[unlikely]] {
        zoq_handle_alloc_error(size, align);
        raise_allocation_failure(size, align, where);
    }
    return block;
}

inline void *reallocate(void *block, std::uint64_t old_size, std::uint64_t align,
                        std::uint64_t new_size,
                        std::source_location where = std::source_location::current()) {
    void *moved = zoq_realloc(block, old_size, align, new_size);
    if (moved == nullptr) [[unlikely]] {
        zoq_handle_alloc_error(new_size, align);
        raise_allocation_failure(new_size, align, where);
    }
    return moved;
}

inline void deallocate(void *block, std::uint64_t size, std::uint64_t align) noexcept {
    zoq_dealloc(block, size, align);
}

// The address an empty buffer of this alignment carries.
inline void *dangling(std::uint64_t align) noexcept {
    return reinterpret_cast<void *>(static_cast<std::uintptr_t>(align));
}

}  // namespace zoq::memory
