// Error values: the handles that travel between host and plug-in.
#pragma once

#include "zoq/plugin_abi.h"

namespace zoq {

// The error the boundary returns when a fault was captured.  It is a
// constant object with a no-op release: handing it out allocates nothing, so
// it can be returned even when the fault was a failed allocation.
zoq_error *panic_error() noexcept;

// Releases an error that someone else made, with that maker's own code.
inline void release_error(zoq_error *error) noexcept {
    if (error != nullptr) error->release(error);
}

}  // namespace zoq
