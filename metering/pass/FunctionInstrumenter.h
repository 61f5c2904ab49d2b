//===- FunctionInstrumenter.h - Metering one function -----------*- C++ -*-===//
//
// Instruments one function: plans every reachable block's charge and
// constant (CostModel.h), then places the updates, either directly (every
// charged block updates the thread-locals itself, the reference form) or in
// registers (pending values flushed before every call and every exit, then
// folded by PendingFolder.h); adds the accounting steps before every call of
// an allocation entry point and a commit before every return.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>
#include <utility>

#include "AllocationEntryPoints.h"
#include "PendingFolder.h"
#include "RuntimeSymbols.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/IR/IRBuilder.h"

namespace llvm {
class DominatorTree;
} // namespace llvm

namespace zoq_metering {

// What one reachable block charges, fixed before anything is inserted.
struct BlockPlan {
  llvm::BasicBlock *Block;
  uint64_t Charge;
  uint64_t Constant; // 0 when the charge is 0
};

// Where the instrumentation goes, found before anything is inserted.
struct InstrumentationSites {
  // Where the thread-locals must hold the totals: calls and the exits that
  // leave the function without a return.
  llvm::SmallVector<llvm::Instruction *, 32> FlushPoints;
  llvm::SmallVector<std::pair<llvm::CallBase *, AllocationCall>, 8>
      AllocationCalls;
  llvm::SmallVector<llvm::ReturnInst *, 8> Returns;
};

class ProfileCounters;

class FunctionInstrumenter {
public:
  // `Profile`, when given, adds the profiling build's counters as well.
  FunctionInstrumenter(llvm::Function &F, RuntimeSymbols &Runtime,
                       bool DirectUpdates, ProfileCounters *Profile = nullptr)
      : F(F), Runtime(Runtime), Context(F.getContext()),
        Int64(llvm::Type::getInt64Ty(Context)), DirectUpdates(DirectUpdates),
        Profile(Profile) {}

  void run();

private:
  bool rejectUnsupported();
  void clearTailCalls();
  void markForCodeGeneration();

  llvm::SmallVector<BlockPlan, 32> planBlocks(llvm::DominatorTree &Tree) const;
  InstrumentationSites findSites(llvm::ArrayRef<BlockPlan> Plans) const;

  void instrumentDirectly(llvm::ArrayRef<BlockPlan> Plans,
                          const InstrumentationSites &Sites);
  void instrumentInRegisters(llvm::ArrayRef<BlockPlan> Plans,
                             const InstrumentationSites &Sites,
                             llvm::DominatorTree &Tree);

  void addBlockUpdate(llvm::BasicBlock &Block, uint64_t Charge,
                      uint64_t Constant);
  void addDirectUpdate(llvm::BasicBlock &Block, uint64_t Charge,
                       uint64_t Constant);
  void flushBefore(llvm::Instruction *Point);
  PendingFlush flushOne(llvm::IRBuilder<> &Builder, llvm::AllocaInst *Pending,
                        llvm::GlobalVariable *Accumulator,
                        llvm::Instruction::BinaryOps Fold);
  void accountBefore(llvm::CallBase &Call, AllocationCall Kind);
  void commitBefore(llvm::ReturnInst &Return);

  llvm::Function &F;
  RuntimeSymbols &Runtime;
  llvm::LLVMContext &Context;
  llvm::Type *Int64;
  // The reference form: every block updates the thread-locals itself.
  const bool DirectUpdates;
  ProfileCounters *const Profile;

  llvm::AllocaInst *PendingFuel = nullptr;
  llvm::AllocaInst *PendingSignature = nullptr;
  llvm::StoreInst *PendingStart = nullptr; // the last store that sets them to 0
  llvm::SmallVector<llvm::Instruction *, 32> BlockUpdates;
  llvm::SmallVector<PendingFlush, 32> Flushes;
};

} // namespace zoq_metering
