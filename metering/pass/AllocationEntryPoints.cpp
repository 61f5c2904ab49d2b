//===- AllocationEntryPoints.cpp - zoq_alloc and friends ------------------===//

#include "AllocationEntryPoints.h"

#include "llvm/ADT/StringSwitch.h"
#include "llvm/IR/Function.h"
#include "llvm/IR/InstrTypes.h"

using namespace llvm;

namespace zoq_metering {

// Only an exact match counts, so a longer name that merely starts with zoq_alloc gives None.
AllocationCall allocationCallKind(StringRef Name) {
  return StringSwitch<AllocationCall>(Name)
      .Case("zoq_alloc", AllocationCall::Allocate)
      .Case("zoq_alloc_zeroed", AllocationCall::Allocate)
      .Case("zoq_realloc", AllocationCall::Reallocate)
      .Case("zoq_dealloc", AllocationCall::Deallocate)
      .Default(AllocationCall::None);
}

// An indirect call has no known callee and gives None, so findSites records no accounting for it.
AllocationCall allocationCallKind(const CallBase &Call) {
  const Function *Callee = Call.getCalledFunction();
  return Callee ? allocationCallKind(Callee->getName()) : AllocationCall::None;
}

// Positions count from 0, and a NewSizeArgument of 0 is only a filler outside Reallocate. For
// zoq_realloc(p, 16, 8, 40), positions 1 and 3 give 16 and 40, so accountBefore adds 24 to the
// current usage.
AllocationSignature allocationSignature(AllocationCall Kind) {
  switch (Kind) {
  case AllocationCall::Allocate:
    return {2, 0, 0}; // (size, align)
  case AllocationCall::Reallocate:
    return {4, 1, 3}; // (ptr, old_size, align, new_size)
  case AllocationCall::Deallocate:
    return {3, 1, 0}; // (ptr, size, align)
  case AllocationCall::None:
    break;
  }
  return {0, 0, 0};
}
} // namespace zoq_metering
