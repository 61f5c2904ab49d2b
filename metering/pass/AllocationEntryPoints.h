//===- AllocationEntryPoints.h - zoq_alloc and friends ----------*- C++ -*-===//
//
// The allocation entry points of include/zoq/plugin_abi.h, whose calls the
// pass precedes with the memory accounting steps.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "llvm/ADT/StringRef.h"

namespace llvm {
class CallBase;
} // namespace llvm

namespace zoq_metering {

enum class AllocationCall { None, Allocate, Reallocate, Deallocate };

AllocationCall allocationCallKind(llvm::StringRef Name);
AllocationCall allocationCallKind(const llvm::CallBase &Call);

// The argument positions of the sizes, and the parameter count that the ABI
// header gives each entry point.
struct AllocationSignature {
  unsigned Parameters;
  unsigned SizeArgument;    // the size allocated or released
  unsigned NewSizeArgument; // reallocate only
};

AllocationSignature allocationSignature(AllocationCall Kind);

} // namespace zoq_metering
