//===- PendingFolder.h - Folding the pending updates ------------*- C++ -*-===//
//
// The register form keeps a function's not yet flushed charge and signature
// in two stack slots while it is instrumented: every charged block adds to
// them, every flush moves them into the thread-locals and sets them to 0.
// The folder turns the slots into SSA values and rewrites the updates to a
// fixed point: updates of consecutive blocks fold into one constant, a
// join's update moves into the paths that lead to it, and flushes of a value
// that is 0 there are dropped.  Every path keeps its sum and its XOR.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "llvm/ADT/ArrayRef.h"

namespace llvm {
class AllocaInst;
class CallInst;
class DominatorTree;
class Function;
class Instruction;
class LoadInst;
class StoreInst;
} // namespace llvm

namespace zoq_metering {

// One flush of a pending value into its thread-local: the read, the fold
// (add or xor) and the write.  Removed again when the pending value turns
// out to be 0 there.
struct PendingFlush {
  llvm::CallInst *Address;
  llvm::LoadInst *Read;
  llvm::Instruction *Fold;
  llvm::StoreInst *Write;
};

// What the instrumenter left in the function for the folder.
struct PendingUpdates {
  llvm::AllocaInst *Fuel;
  llvm::AllocaInst *Signature;
  // The block updates of both values (x op constant), in order of insertion.
  llvm::ArrayRef<llvm::Instruction *> BlockUpdates;
  llvm::ArrayRef<PendingFlush> Flushes;
};

// What is left after folding.
struct FoldedUpdates {
  unsigned FuelUpdates = 0; // additions of a charge to the pending fuel
  unsigned FlushesKept = 0; // flushes whose pending value may be non-zero
};

FoldedUpdates foldPendingUpdates(llvm::Function &F, llvm::DominatorTree &Tree,
                                 const PendingUpdates &Pending);

} // namespace zoq_metering
