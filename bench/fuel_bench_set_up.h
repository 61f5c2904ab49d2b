// Set-up alone, for zoq_fuel_bench: compiled with the metering pass, as the
// module is, so that the walk core's inline code it instantiates (the input
// measure, the layout choice) is charged as in the plug-in.  Compiled
// unmetered into the benchmark itself, that code would also stand in at
// link time for the metered copy that the solve calls.
#pragma once

#include "zoq/plugin_abi.h"

namespace zoq_bench {

// Set-up in the layout a solve of `challenge` takes, its state then
// dropped.  True when simplification found the clauses contradictory.
bool set_up_alone(const zoq_challenge &challenge);

}  // namespace zoq_bench
