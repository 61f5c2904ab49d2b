//===- ModuleRules.h - What a module must be, what metering breaks -*- C++
//-*-===//
#pragma once

namespace llvm {
class Module;
} // namespace llvm

namespace zoq_metering {

// Reports an error and returns false when the module breaks a rule that the
// instrumentation relies on: code run at load, unload or exit, or an
// allocation entry point with other parameters or whose address is taken.
bool checkModule(llvm::Module &M);

// Drops the optimiser's facts that metered code no longer honours (no
// memory access, always returns, ...) from every function and call but
// intrinsics.
void forgetBrokenFacts(llvm::Module &M);

} // namespace zoq_metering
