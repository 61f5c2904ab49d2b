#include "cli/machine_facts.h"

#include <unistd.h>

namespace zoq_cli {

std::uint64_t physical_memory_bytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || page_size <= 0) return std::uint64_t{1} << 30;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

// A quarter of physical memory, in whole MiB: the plug-in, the host's
// copies and the rest of the machine fit beside one another.
std::uint64_t default_memory_limit() {
    constexpr std::uint64_t mebibyte = std::uint64_t{1} << 20;
    const std::uint64_t quarter = physical_memory_bytes() / 4;
    return quarter < mebibyte ? mebibyte : quarter / mebibyte * mebibyte;
}

}  // namespace zoq_cli
