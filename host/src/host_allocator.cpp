// Allocation entry points for processes that load the plug-in (placeholder).
#include <cstdlib>
#include <cstring>

#include "zoq/plugin_abi.h"

extern "C" {
__attribute__((visibility("default"))) void *zoq_alloc(uint64_t size, uint64_t align) {
    // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up:
    // 10 bytes at alignment 8 become 17 / 8 * 8 = 16.
    return std::aligned_alloc(align, (size + align - 1) / align * align);
}
__attribute__((visibility("default"))) void *zoq_alloc_zeroed(uint64_t size, uint64_t align) {
    void *p = zoq_alloc(size, align);
    if (p) std::memset(p, 0, size);
    return p;
}
__attribute__((visibility("default"))) void *zoq_realloc(void *ptr, uint64_t old_size, uint64_t align, uint64_t new_size) {
    void *p = zoq_alloc(new_size, align);
    // The old block is freed only once its bytes are copied, so on failure it stays valid and the
    // caller still owns it.
    if (p) { std::memcpy(p, ptr, old_size < new_size ? old_size : new_size); std::free(ptr); }
    return p;
}
__attribute__((visibility("default"))) void zoq_dealloc(void *ptr, uint64_t, uint64_t) { std::free(ptr); }
__attribute__((visibility("default"))) void zoq_handle_alloc_error(uint64_t, uint64_t) {}
}
