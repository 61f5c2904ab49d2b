// What the machine the command runs on offers.
#pragma once

#include <cstdint>

namespace zoq_cli {

// The machine's physical memory in bytes, or 1 GiB when the system does not
// say.
std::uint64_t physical_memory_bytes();

// The memory limit of a solve when the command line gives none: a quarter
// of physical memory, in whole MiB.
std::uint64_t default_memory_limit();

}  // namespace zoq_cli
