// Code that ends the process (fuel exhaustion, exit) or must start from a
// fresh state runs in a forked child, through the host's run_in_child; what
// the runtime prints when the fuel runs out is checked against
// exhaustion_line.
#pragma once

#include <string>

#include "library/child_process.h"

namespace zoq_metering_test {

using zoq_host::child_result;
using zoq_host::run_in_child;

inline std::string exhaustion_line(unsigned long long signature) {
    return "\nRuntime signature: " + std::to_string(signature) + "\n";
}

}  // namespace zoq_metering_test
