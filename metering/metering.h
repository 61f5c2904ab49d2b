// The metering runtime's interface inside the module.
//
// Metered code (instrumented by the pass in metering/pass/) adds each
// block's charge to the calling thread's fuel accumulator, XORs the block's
// constant into its signature accumulator, and calls __commit_tls before
// every return.  The commit folds both accumulators into the exported
// globals __fuel_remaining and __runtime_signature (declared with the other
// exported counters in zoq/plugin_abi.h) and ends the process with status
// 87 once the budget is spent.
//
// The runtime itself is never metered.
#pragma once

#include <cstdint>

#include "zoq/plugin_abi.h"

// Thread-locals of a dlopen'ed object live in the static TLS block only with
// the initial-exec model; glibc keeps room there for a few words, enough for
// the two accumulators, and every access is then a fixed offset from the
// thread pointer instead of a call of __tls_get_addr or a TLS descriptor.
#define ZOQ_METERING_TLS __attribute__((tls_model("initial-exec")))

extern "C" {
// Fuel charged by this thread since its last commit.
extern ZOQ_METERING_TLS __thread std::int64_t __thread_local_fuel_used;
// XOR of the block constants this thread mixed since its last commit.
extern ZOQ_METERING_TLS __thread std::uint64_t __thread_local_runtime_signature;

// Folds the calling thread's accumulators into the exported globals:
// the fuel (when at least 1) through __check_fuel, then the signature (when
// non-zero); each accumulator is reset once folded.
void __commit_tls() noexcept;

// Takes `amount` (at least 1) from __fuel_remaining; when that leaves it
// negative, prints "\nRuntime signature: %lu\n" and exits with status 87.
void __check_fuel(std::int64_t amount) noexcept;
}
