// Whether fuel, not time, bounds a solve in this build: the ZOQ_FUEL_BOUND
// build option, on by default for aarch64, the metered product.  There
// every counted operation costs, and a branch or a cache miss does not, so
// the solver leaves out what buys only time (prefetches, the cache-friendly
// renumbering of large inputs and the counting pass it needs) and makes its
// count updates on branches.  Builds timed by the speed benchmarks keep them
// and the branch-free updates.  Both paths make the same draws and flips;
// the checked, sanitize and fuzz builds are made on both.
#pragma once

#if !defined(ZOQ_FUEL_BOUND)
#error "ZOQ_FUEL_BOUND (0 or 1) comes from the build: the option of the same name in CMakeLists.txt"
#endif

namespace zoq_algorithms::satisfiability::walk {

inline constexpr bool fuel_bound_target = ZOQ_FUEL_BOUND != 0;

}  // namespace zoq_algorithms::satisfiability::walk
