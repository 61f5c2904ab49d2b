// An error value that the plug-in makes itself, for a request it refuses
// (hyperparameters it cannot take), as opposed to the panic error of a
// fault.  The host reads its message and releases it through its release
// function, which returns the memory to the host's allocator.
#pragma once

#include "zoq/plugin_abi.h"

namespace zoq_algorithms::satisfiability::sat_probsat {

// A new error holding a copy of `message` (at most
// parameter_reading::message_capacity - 1 bytes, which the reader's
// messages never exceed).
zoq_error *make_refusal_error(const char *message);

}  // namespace zoq_algorithms::satisfiability::sat_probsat
