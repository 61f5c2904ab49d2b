// ZOQ_ASSERT: invariants that the code relies on but does not test on its
// hot paths.  In a checked build (ZOQ_CHECKED, the `checked` preset) a false
// condition is a fault naming the condition and its place, like any other
// broken invariant; in every other build the condition is not evaluated and
// no code is emitted, so it costs neither time nor fuel.
#pragma once

#include "fault.h"

namespace zoq {

#if defined(ZOQ_CHECKED)
inline constexpr bool checked_build = true;
#else
inline constexpr bool checked_build = false;
#endif

}  // namespace zoq

#if defined(ZOQ_CHECKED)
#define ZOQ_ASSERT(condition)                                    \
    do {                                                         \
        if (!(condition)) [[unlikely]]                           \
            ::zoq::raise_fault("assertion failed: " #condition); \
    } while (false)
#else
// Still parsed and type-checked, so that a checked build cannot be the first
// to find a misspelt name, but never evaluated.
#define ZOQ_ASSERT(condition) static_cast<void>(sizeof(!(condition)))
#endif
