// Metering runtime (placeholder: the counters exist; commits fold nothing).
#include <cstdint>

#include "metering.h"

#define ZOQ_EXPORT __attribute__((visibility("default")))

extern "C" {
ZOQ_EXPORT std::int64_t __fuel_remaining = 10000;
ZOQ_EXPORT std::uint64_t __runtime_signature = 0x5a6f71536174u;
ZOQ_EXPORT std::int64_t __curr_memory_usage = 0;
ZOQ_EXPORT std::int64_t __total_memory_usage = 0;
ZOQ_EXPORT std::int64_t __max_memory_usage = 0;

void __commit_tls() {}
}
