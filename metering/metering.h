// The metering runtime's interface to the module's own code.
#pragma once

#include <cstdint>

extern "C" {
// Folds the calling thread's fuel and signature accumulators into the
// exported totals and enforces the fuel budget.
void __commit_tls();
}
