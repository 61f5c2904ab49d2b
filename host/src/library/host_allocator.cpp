// Allocation entry points over the process allocator, with true alignment.
//
// Block layout: [padding][header][user bytes].  The header sits immediately
// before the address handed out and records the requested size and
// alignment, plus a check word that ties both to the address, so a release
// of a foreign pointer, a second release or a size mismatch is caught in a
// few instructions.  The user block starts `header_offset(align)` bytes after
// the start of the underlying allocation, which keeps it aligned: for small
// blocks aligned up to 16 the process allocator's own alignment suffices (and
// zoq_realloc can use realloc), beyond that the base is aligned to `align`.
// Large blocks are mappings of their own, aligned to a huge page as well.
#include "library/host_allocator.h"

#include <sys/mman.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zoq/plugin_abi.h"

namespace {

struct block_header {
    std::uint64_t size;
    std::uint32_t align_log2;
    std::uint32_t check;
};
static_assert(sizeof(block_header) == 16);

// What malloc guarantees on the 64-bit Linux targets this host runs on.
constexpr std::uint64_t malloc_alignment = 16;
constexpr std::uint32_t released_check = 0;

std::atomic<std::int64_t> live_bytes{0};
std::atomic<std::int64_t> peak_live_bytes{0};
std::atomic<std::uint64_t> allocation_count{0};
std::atomic<std::uint64_t> reallocation_count{0};
std::atomic<std::uint64_t> deallocation_count{0};
std::atomic<std::uint64_t> injected_failure_count{0};
std::atomic<std::uint64_t> handled_failure_count{0};
// Requests left before the injected failure; 0 means disarmed.
std::atomic<std::uint64_t> requests_until_failure{0};
// The memory limit, over the live bytes at the time it was set.
std::atomic<std::uint64_t> memory_limit{UINT64_MAX};
std::atomic<std::int64_t> limit_baseline{0};
std::atomic<std::uint64_t> limit_refusal_count{0};
std::atomic<std::uint64_t> first_refused_bytes{0};
std::atomic<std::uint64_t> held_at_first_refusal{0};

[[noreturn]] void die(const char *entry, const void *ptr, const char *what, std::uint64_t size,
                      std::uint64_t align, const block_header *header) {
    if (header != nullptr)
        std::fprintf(stderr,
                     "zoq host allocator: %s(%p, size %llu, align %llu): %s (the block was "
                     "allocated with size %llu, align %llu)\n",
                     entry, ptr, static_cast<unsigned long long>(size),
                     static_cast<unsigned long long>(align), what,
                     static_cast<unsigned long long>(header->size), 1ull << header->align_log2);
    else
        std::fprintf(stderr, "zoq host allocator: %s(%p, size %llu, align %llu): %s\n", entry, ptr,
                     static_cast<unsigned long long>(size), static_cast<unsigned long long>(align),
                     what);
    std::abort();
}

bool is_power_of_two(std::uint64_t value) { return value != 0 && (value & (value - 1)) == 0; }

std::uint32_t log2_of(std::uint64_t power_of_two) {
    return static_cast<std::uint32_t>(__builtin_ctzll(power_of_two));
}

std::uint64_t header_offset(std::uint64_t align) {
    return align < malloc_alignment ? malloc_alignment : align;
}

std::uint32_t check_word(const void *user, std::uint64_t size, std::uint32_t align_log2) {
    std::uint64_t mixed = reinterpret_cast<std::uintptr_t>(user) ^ (size * 0x9e3779b97f4a7c15ull) ^
                          (static_cast<std::uint64_t>(align_log2) << 56) ^ 0x5a6f71486f7374ull;
    mixed ^= mixed >> 29;
    const auto check = static_cast<std::uint32_t>(mixed ^ (mixed >> 32));
    return check == released_check ? 1 : check;
}

block_header *header_of(void *user) { return static_cast<block_header *>(user) - 1; }

void *base_of(void *user, std::uint64_t align) {
    return static_cast<char *>(user) - header_offset(align);
}

// Stamps the header of a fresh block and returns the user address.
void *stamp(void *base, std::uint64_t size, std::uint64_t align) {
    void *user = static_cast<char *>(base) + header_offset(align);
    block_header *header = header_of(user);
    header->size = size;
    header->align_log2 = log2_of(align);
    header->check = check_word(user, size, header->align_log2);
    return user;
}

// Aborts unless `user` is a live block of exactly this size and alignment.
block_header *checked_header(const char *entry, void *user, std::uint64_t size,
                             std::uint64_t align) {
    if (user == nullptr) die(entry, user, "null address", size, align, nullptr);
    if (!is_power_of_two(align))
        die(entry, user, "alignment is not a power of two", size, align, nullptr);
    block_header *header = header_of(user);
    if (header->check != check_word(user, header->size, header->align_log2))
        die(entry, user,
            "not a live block of this allocator (released twice, never allocated, or its "
            "header was overwritten)",
            size, align, nullptr);
    if (header->size != size || header->align_log2 != log2_of(align))
        die(entry, user, "size or alignment differs from the allocation", size, align, header);
    return header;
}

void count_growth(std::int64_t delta) {
    const std::int64_t now = live_bytes.fetch_add(delta, std::memory_order_relaxed) + delta;
    std::int64_t peak = peak_live_bytes.load(std::memory_order_relaxed);
    while (now > peak &&
           !peak_live_bytes.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

// True when this request is the one chosen to fail.
bool inject_failure() {
    std::uint64_t left = requests_until_failure.load(std::memory_order_relaxed);
    while (left != 0) {
        if (requests_until_failure.compare_exchange_weak(left, left - 1,
                                                         std::memory_order_relaxed)) {
            if (left == 1) {
                injected_failure_count.fetch_add(1, std::memory_order_relaxed);
                return true;
            }
            return false;
        }
    }
    return false;
}

// True when growing the live bytes by `growth` would pass the memory limit;
// the refusal is counted.
bool beyond_limit(std::uint64_t growth) {
    const std::uint64_t limit = memory_limit.load(std::memory_order_relaxed);
    if (limit == UINT64_MAX) return false;
    const std::int64_t above =
        live_bytes.load(std::memory_order_relaxed) - limit_baseline.load(std::memory_order_relaxed);
    const std::uint64_t held = above > 0 ? static_cast<std::uint64_t>(above) : 0;
    if (held <= limit && growth <= limit - held) return false;
    if (limit_refusal_count.fetch_add(1, std::memory_order_relaxed) == 0) {
        first_refused_bytes.store(growth, std::memory_order_relaxed);
        held_at_first_refusal.store(held, std::memory_order_relaxed);
    }
    return true;
}

bool fits(std::uint64_t size, std::uint64_t align) {
    // An alignment so large that the subtraction below would wrap fits
    // nothing.
    if (header_offset(align) > static_cast<std::uint64_t>(PTRDIFF_MAX) / 4) return false;
    const std::uint64_t limit = static_cast<std::uint64_t>(PTRDIFF_MAX) - 2 * header_offset(align);
    return size <= limit;
}

// Large blocks are mapped on their own and backed by transparent huge pages
// where the system offers them on request: the solver walks its big arrays
// at random, and with 4 KiB pages nearly every such access also misses the
// TLB.  A block is large from half a huge page up, so rounding it up to
// whole huge pages at most doubles what it holds resident; such blocks are
// few.  A fresh mapping is also the only way to be sure that its pages are
// faulted in after the advice, and it comes zeroed.
constexpr std::uint64_t huge_page_size = std::uint64_t{2} << 20;

bool is_large(std::uint64_t total) { return total >= huge_page_size / 2; }

std::uint64_t mapped_length(std::uint64_t total) {
    return (total + huge_page_size - 1) / huge_page_size * huge_page_size;
}

// A mapping of mapped_length(total) bytes aligned to a huge page and to
// `align`, or null.  It is cut out of a larger reservation, whose unaligned
// ends are unmapped again.
void *map_large(std::uint64_t total, std::uint64_t align) {
    const std::uint64_t length = mapped_length(total);
    const std::uint64_t base_align = align > huge_page_size ? align : huge_page_size;
    if (length > UINT64_MAX - base_align) return nullptr;
    const std::uint64_t reserved = length + base_align;
    void *reservation =
        mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (reservation == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(reservation);
    const std::uintptr_t aligned = (start + base_align - 1) & ~(base_align - 1);
    if (aligned > start) munmap(reservation, aligned - start);
    const std::uintptr_t tail = aligned + length;
    if (start + reserved > tail) munmap(reinterpret_cast<void *>(tail), start + reserved - tail);
    void *base = reinterpret_cast<void *>(aligned);
    madvise(base, length, MADV_HUGEPAGE);
    return base;
}

// Whether a block of `total` bytes, header included, comes straight from
// malloc (and may move with realloc): small blocks aligned no further than
// malloc aligns.
bool from_malloc(std::uint64_t total, std::uint64_t align) {
    return align <= malloc_alignment && !is_large(total);
}

// The underlying allocation for a block of `total` bytes, header included:
// from malloc, mapped when large, and otherwise aligned to `align`, its size
// rounded up to a multiple of `align` as C11's aligned_alloc requires.
// Mapped blocks come zeroed.
void *new_base(std::uint64_t total, std::uint64_t align, bool zeroed) {
    if (is_large(total)) return map_large(total, align);
    if (from_malloc(total, align)) return zeroed ? std::calloc(1, total) : std::malloc(total);
    void *base = std::aligned_alloc(align, (total + align - 1) / align * align);
    if (base != nullptr && zeroed) std::memset(base, 0, total);
    return base;
}

void release_base(void *base, std::uint64_t total) {
    if (is_large(total))
        munmap(base, mapped_length(total));
    else
        std::free(base);
}

void *allocate(const char *entry, std::uint64_t size, std::uint64_t align, bool zeroed) {
    if (!is_power_of_two(align))
        die(entry, nullptr, "alignment is not a power of two", size, align, nullptr);
    if (inject_failure() || !fits(size, align) || beyond_limit(size)) return nullptr;
    void *base = new_base(header_offset(align) + size, align, zeroed);
    if (base == nullptr) return nullptr;
    allocation_count.fetch_add(1, std::memory_order_relaxed);
    count_growth(static_cast<std::int64_t>(size));
    return stamp(base, size, align);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void *zoq_alloc(uint64_t size, uint64_t align) {
    return allocate("zoq_alloc", size, align, false);
}

__attribute__((visibility("default"))) void *zoq_alloc_zeroed(uint64_t size, uint64_t align) {
    return allocate("zoq_alloc_zeroed", size, align, true);
}

__attribute__((visibility("default"))) void *zoq_realloc(void *ptr, uint64_t old_size,
                                                         uint64_t align, uint64_t new_size) {
    block_header *header = checked_header("zoq_realloc", ptr, old_size, align);
    if (inject_failure() || !fits(new_size, align) ||
        (new_size > old_size && beyond_limit(new_size - old_size)))
        return nullptr;
    void *moved;
    const std::uint64_t old_total = header_offset(align) + old_size;
    const std::uint64_t new_total = header_offset(align) + new_size;
    if (from_malloc(old_total, align) && from_malloc(new_total, align)) {
        // realloc may move the block; the header then moves with it.
        header->check = released_check;
        void *base = std::realloc(base_of(ptr, align), new_total);
        if (base == nullptr) {
            header->check = check_word(ptr, old_size, header->align_log2);
            return nullptr;
        }
        moved = stamp(base, new_size, align);
    } else {
        void *base = new_base(new_total, align, false);
        if (base == nullptr) return nullptr;
        moved = stamp(base, new_size, align);
        std::memcpy(moved, ptr, old_size < new_size ? old_size : new_size);
        header->check = released_check;
        release_base(base_of(ptr, align), old_total);
    }
    reallocation_count.fetch_add(1, std::memory_order_relaxed);
    count_growth(static_cast<std::int64_t>(new_size) - static_cast<std::int64_t>(old_size));
    return moved;
}

__attribute__((visibility("default"))) void zoq_dealloc(void *ptr, uint64_t size, uint64_t align) {
    block_header *header = checked_header("zoq_dealloc", ptr, size, align);
    header->check = released_check;
    release_base(base_of(ptr, align), header_offset(align) + size);
    deallocation_count.fetch_add(1, std::memory_order_relaxed);
    live_bytes.fetch_sub(static_cast<std::int64_t>(size), std::memory_order_relaxed);
}

// Returns, so the plug-in goes on to raise its allocation fault.
__attribute__((visibility("default"))) void zoq_handle_alloc_error(uint64_t, uint64_t) {
    handled_failure_count.fetch_add(1, std::memory_order_relaxed);
}

}  // extern "C"

namespace zoq_host {

allocation_statistics read_allocation_statistics() noexcept {
    allocation_statistics statistics;
    statistics.live_bytes = live_bytes.load(std::memory_order_relaxed);
    statistics.peak_live_bytes = peak_live_bytes.load(std::memory_order_relaxed);
    statistics.allocations = allocation_count.load(std::memory_order_relaxed);
    statistics.reallocations = reallocation_count.load(std::memory_order_relaxed);
    statistics.deallocations = deallocation_count.load(std::memory_order_relaxed);
    statistics.injected_failures = injected_failure_count.load(std::memory_order_relaxed);
    statistics.handled_failures = handled_failure_count.load(std::memory_order_relaxed);
    statistics.limit_refusals = limit_refusal_count.load(std::memory_order_relaxed);
    statistics.first_refused_bytes = first_refused_bytes.load(std::memory_order_relaxed);
    statistics.held_at_first_refusal = held_at_first_refusal.load(std::memory_order_relaxed);
    return statistics;
}

void reset_allocation_statistics() noexcept {
    peak_live_bytes.store(live_bytes.load(std::memory_order_relaxed), std::memory_order_relaxed);
    allocation_count.store(0, std::memory_order_relaxed);
    reallocation_count.store(0, std::memory_order_relaxed);
    deallocation_count.store(0, std::memory_order_relaxed);
    injected_failure_count.store(0, std::memory_order_relaxed);
    handled_failure_count.store(0, std::memory_order_relaxed);
    limit_refusal_count.store(0, std::memory_order_relaxed);
    first_refused_bytes.store(0, std::memory_order_relaxed);
    held_at_first_refusal.store(0, std::memory_order_relaxed);
}

void limit_allocations(std::uint64_t limit) noexcept {
    limit_baseline.store(live_bytes.load(std::memory_order_relaxed), std::memory_order_relaxed);
    memory_limit.store(limit, std::memory_order_relaxed);
}

bool take_from_limit(std::uint64_t bytes) noexcept {
    const std::uint64_t limit = memory_limit.load(std::memory_order_relaxed);
    if (limit == UINT64_MAX) return true;
    const std::int64_t above =
        live_bytes.load(std::memory_order_relaxed) - limit_baseline.load(std::memory_order_relaxed);
    const std::uint64_t held = above > 0 ? static_cast<std::uint64_t>(above) : 0;
    if (held > limit || bytes > limit - held) return false;
    memory_limit.store(limit - bytes, std::memory_order_relaxed);
    return true;
}

void fail_nth_allocation(std::uint64_t n) noexcept {
    requests_until_failure.store(n, std::memory_order_relaxed);
}

}  // namespace zoq_host
