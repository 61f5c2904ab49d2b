// Whether fuel, not time, bounds a solve on the target being compiled for:
// aarch64, the metered product.  There every counted operation costs, and a
// branch or a cache miss does not, so the solver leaves out what buys only
// time (prefetches, the cache-friendly renumbering of large inputs and the
// counting pass it needs) and makes its count updates on branches.  x86_64
// builds, which the speed benchmarks time, keep them and the branch-free
// updates.  Both targets make the same draws and flips.
#pragma once

namespace zoq_algorithms::satisfiability::sat_varnel {

#if defined(__aarch64__)
inline constexpr bool fuel_bound_target = true;
#else
inline constexpr bool fuel_bound_target = false;
#endif

}  // namespace zoq_algorithms::satisfiability::sat_varnel
