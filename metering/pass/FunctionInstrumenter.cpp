//===- FunctionInstrumenter.cpp - Metering one function -------------------===//

#include "FunctionInstrumenter.h"

#include <iterator>
#include <optional>

#include "CostModel.h"
#include "MeteringNames.h"
#include "ProfileCounters.h"
#include "llvm/ADT/Statistic.h"
#include "llvm/IR/Constants.h"
#include "llvm/IR/DiagnosticInfo.h"
#include "llvm/IR/Dominators.h"
#include "llvm/IR/Function.h"
#include "llvm/IR/Instructions.h"
#include "llvm/IR/IntrinsicInst.h"
#include "llvm/IR/Intrinsics.h"

using namespace llvm;

#define DEBUG_TYPE "zoq-metering"

ALWAYS_ENABLED_STATISTIC(NumFunctionsMetered, "Functions metered");
ALWAYS_ENABLED_STATISTIC(NumBlocksInstrumented,
                         "Blocks instrumented (charge above 0)");
ALWAYS_ENABLED_STATISTIC(NumUpdatePoints,
                         "Update points: charge additions left after folding");
ALWAYS_ENABLED_STATISTIC(NumFlushes,
                         "Flushes of a pending value into its thread-local");
ALWAYS_ENABLED_STATISTIC(NumCommits, "Commits (one before each return)");
ALWAYS_ENABLED_STATISTIC(NumAccountingSites,
                         "Accounting sites (calls of allocation entry points)");

namespace zoq_metering {
namespace {

// Whether the thread-locals must hold the totals before this call: before
// every call of a function, which may commit, unwind or end the process.
// Intrinsics and inline assembly are code in place.
bool isRealCall(const CallBase &Call) {
  if (isa<InvokeInst>(Call))
    return true; // it can unwind, whatever it calls
  if (isa<CallBrInst>(Call) || Call.isInlineAsm())
    return false;
  if (const Function *Callee = Call.getCalledFunction())
    return !Callee->isIntrinsic();
  return true; // an indirect call
}

} // namespace

// musttail calls and funclet-based exception handling cannot be metered by
// these rules; both are reported as errors.
bool FunctionInstrumenter::rejectUnsupported() {
  for (BasicBlock &Block : F)
    for (Instruction &I : Block) {
      if (const auto *Call = dyn_cast<CallInst>(&I);
          Call && Call->isMustTailCall()) {
        Context.diagnose(DiagnosticInfoUnsupported(
            F,
            Twine(PassName) +
                ": musttail call in metered code; every metered function "
                "commits after its "
                "last call, so no call may replace the caller's return",
            I.getDebugLoc()));
        return true;
      }
      if (isa<CatchSwitchInst, CatchPadInst, CleanupPadInst>(I)) {
        Context.diagnose(DiagnosticInfoUnsupported(
            F,
            Twine(PassName) +
                ": funclet-based exception handling is not supported",
            I.getDebugLoc()));
        return true;
      }
    }
  return false;
}

void FunctionInstrumenter::clearTailCalls() {
  for (BasicBlock &Block : F)
    for (Instruction &I : Block)
      if (auto *Call = dyn_cast<CallInst>(&I); Call && Call->isTailCall())
        Call->setTailCallKind(CallInst::TCK_None);
}

void FunctionInstrumenter::addBlockUpdate(BasicBlock &Block, uint64_t Charge,
                                          uint64_t Constant) {
  // In the entry block, after the pending values are set to 0.
  IRBuilder<> Builder(&Block, &Block == &F.getEntryBlock()
                                  ? std::next(PendingStart->getIterator())
                                  : Block.getFirstInsertionPt());
  Value *Fuel = Builder.CreateLoad(Int64, PendingFuel);
  auto *NewFuel = cast<Instruction>(
      Builder.CreateAdd(Fuel, ConstantInt::get(Int64, Charge)));
  Builder.CreateStore(NewFuel, PendingFuel);
  Value *Signature = Builder.CreateLoad(Int64, PendingSignature);
  auto *NewSignature = cast<Instruction>(
      Builder.CreateXor(Signature, ConstantInt::get(Int64, Constant)));
  Builder.CreateStore(NewSignature, PendingSignature);
  BlockUpdates.push_back(NewFuel);
  BlockUpdates.push_back(NewSignature);
}

// The rule in its plainest form, without pending values: two thread-local
// read-modify-writes at the block's first insertion point.  Slower; kept as
// the reference that the register form is checked against.
void FunctionInstrumenter::addDirectUpdate(BasicBlock &Block, uint64_t Charge,
                                           uint64_t Constant) {
  IRBuilder<> Builder(&Block, Block.getFirstInsertionPt());
  auto update = [&](GlobalVariable *Accumulator, Instruction::BinaryOps Op,
                    uint64_t Value) {
    CallInst *Address = Builder.CreateThreadLocalAddress(Accumulator);
    LoadInst *Old = Builder.CreateAlignedLoad(Int64, Address, Align(8));
    Builder.CreateAlignedStore(
        Builder.CreateBinOp(Op, Old, ConstantInt::get(Int64, Value)), Address,
        Align(8));
  };
  update(Runtime.fuelAccumulator(), Instruction::Add, Charge);
  update(Runtime.signatureAccumulator(), Instruction::Xor, Constant);
}

PendingFlush FunctionInstrumenter::flushOne(IRBuilder<> &Builder,
                                            AllocaInst *Pending,
                                            GlobalVariable *Accumulator,
                                            Instruction::BinaryOps Fold) {
  Value *Delta = Builder.CreateLoad(Int64, Pending);
  CallInst *Address = Builder.CreateThreadLocalAddress(Accumulator);
  LoadInst *Read = Builder.CreateAlignedLoad(Int64, Address, Align(8));
  auto *Folded = cast<Instruction>(Builder.CreateBinOp(Fold, Read, Delta));
  StoreInst *Write = Builder.CreateAlignedStore(Folded, Address, Align(8));
  Builder.CreateStore(ConstantInt::get(Int64, 0), Pending);
  return {Address, Read, Folded, Write};
}

void FunctionInstrumenter::flushBefore(Instruction *Point) {
  IRBuilder<> Builder(Point);
  Flushes.push_back(flushOne(Builder, PendingFuel, Runtime.fuelAccumulator(),
                             Instruction::Add));
  Flushes.push_back(flushOne(Builder, PendingSignature,
                             Runtime.signatureAccumulator(), Instruction::Xor));
}

// The accounting steps, immediately before the call: relaxed atomics on the
// shared counters, the peak raised to the current usage before the
// addition.
void FunctionInstrumenter::accountBefore(CallBase &Call, AllocationCall Kind) {
  IRBuilder<> Builder(&Call);
  const AllocationSignature Signature = allocationSignature(Kind);
  const MaybeAlign Alignment(8);
  const AtomicOrdering Relaxed = AtomicOrdering::Monotonic;
  auto rmw = [&](AtomicRMWInst::BinOp Op, GlobalVariable *Counter,
                 Value *Operand) {
    return Builder.CreateAtomicRMW(Op, Counter, Operand, Alignment, Relaxed);
  };
  Value *Size = Call.getArgOperand(Signature.SizeArgument);
  switch (Kind) {
  case AllocationCall::Allocate: {
    Value *Before = rmw(AtomicRMWInst::Add, Runtime.currentUsage(), Size);
    rmw(AtomicRMWInst::Add, Runtime.totalUsage(), Size);
    rmw(AtomicRMWInst::Max, Runtime.peakUsage(), Before);
    break;
  }
  case AllocationCall::Reallocate: {
    Value *NewSize = Call.getArgOperand(Signature.NewSizeArgument);
    Value *Difference = Builder.CreateSub(NewSize, Size);
    Value *Before = rmw(AtomicRMWInst::Add, Runtime.currentUsage(), Difference);
    Value *Growth = Builder.CreateBinaryIntrinsic(Intrinsic::smax, Difference,
                                                  ConstantInt::get(Int64, 0));
    rmw(AtomicRMWInst::Add, Runtime.totalUsage(), Growth);
    rmw(AtomicRMWInst::Max, Runtime.peakUsage(), Before);
    break;
  }
  case AllocationCall::Deallocate:
    rmw(AtomicRMWInst::Sub, Runtime.currentUsage(), Size);
    break;
  case AllocationCall::None:
    break;
  }
}

void FunctionInstrumenter::commitBefore(ReturnInst &Return) {
  if (!DirectUpdates)
    flushBefore(&Return);
  IRBuilder<> Builder(&Return);
  CallInst *Commit = Builder.CreateCall(Runtime.commit());
  Commit->setTailCallKind(CallInst::TCK_NoTail);
}

// Code generation must neither turn a call into a jump that replaces the
// return (the commit follows every call) nor factor code out into pieces
// shared between functions.
void FunctionInstrumenter::markForCodeGeneration() {
  F.addFnAttr("disable-tail-calls", "true");
  F.addFnAttr("nooutline");
}

// Charges and constants first, from the function as optimised; blocks are
// numbered in their order in the function.  Unreachable blocks never run:
// they get no plan, but keep their number.
SmallVector<BlockPlan, 32>
FunctionInstrumenter::planBlocks(DominatorTree &Tree) const {
  SmallVector<BlockPlan, 32> Plans;
  uint64_t Index = 0;
  for (BasicBlock &Block : F) {
    if (Tree.isReachableFromEntry(&Block)) {
      const uint64_t Charge = blockCharge(Block);
      Plans.push_back(
          {&Block, Charge, Charge > 0 ? blockConstant(F.getName(), Index) : 0});
    }
    ++Index;
  }
  return Plans;
}

// What each block needs, collected before anything is inserted.
InstrumentationSites
FunctionInstrumenter::findSites(ArrayRef<BlockPlan> Plans) const {
  InstrumentationSites Sites;
  for (const BlockPlan &Plan : Plans) {
    for (Instruction &I : *Plan.Block) {
      if (auto *Call = dyn_cast<CallBase>(&I)) {
        if (isRealCall(*Call))
          Sites.FlushPoints.push_back(Call);
        if (const AllocationCall Kind = allocationCallKind(*Call);
            Kind != AllocationCall::None)
          Sites.AllocationCalls.push_back({Call, Kind});
      }
    }
    Instruction *End = Plan.Block->getTerminator();
    if (auto *Return = dyn_cast<ReturnInst>(End))
      Sites.Returns.push_back(Return);
    else if (isa<ResumeInst, UnreachableInst>(End))
      Sites.FlushPoints.push_back(End);
  }
  return Sites;
}

void FunctionInstrumenter::instrumentDirectly(
    ArrayRef<BlockPlan> Plans, const InstrumentationSites &Sites) {
  for (const BlockPlan &Plan : Plans)
    if (Plan.Charge > 0) {
      addDirectUpdate(*Plan.Block, Plan.Charge, Plan.Constant);
      ++NumUpdatePoints;
    }
  for (auto [Call, Kind] : Sites.AllocationCalls)
    accountBefore(*Call, Kind);
  for (ReturnInst *Return : Sites.Returns)
    commitBefore(*Return);
}

void FunctionInstrumenter::instrumentInRegisters(
    ArrayRef<BlockPlan> Plans, const InstrumentationSites &Sites,
    DominatorTree &Tree) {
  // The pending values start at 0 in the entry block.
  IRBuilder<> EntryBuilder(&F.getEntryBlock(),
                           F.getEntryBlock().getFirstInsertionPt());
  PendingFuel = EntryBuilder.CreateAlloca(Int64, nullptr, "zoq.pending.fuel");
  PendingSignature =
      EntryBuilder.CreateAlloca(Int64, nullptr, "zoq.pending.signature");
  EntryBuilder.CreateStore(ConstantInt::get(Int64, 0), PendingFuel);
  PendingStart =
      EntryBuilder.CreateStore(ConstantInt::get(Int64, 0), PendingSignature);

  // Block updates come first in their blocks, so every flush inserted
  // later before an instruction of the block follows them.
  for (const BlockPlan &Plan : Plans)
    if (Plan.Charge > 0)
      addBlockUpdate(*Plan.Block, Plan.Charge, Plan.Constant);
  for (Instruction *Point : Sites.FlushPoints)
    flushBefore(Point);
  for (auto [Call, Kind] : Sites.AllocationCalls)
    accountBefore(*Call, Kind);
  for (ReturnInst *Return : Sites.Returns)
    commitBefore(*Return);

  const FoldedUpdates Folded = foldPendingUpdates(
      F, Tree, {PendingFuel, PendingSignature, BlockUpdates, Flushes});
  NumUpdatePoints += Folded.FuelUpdates;
  NumFlushes += Folded.FlushesKept;
}

void FunctionInstrumenter::run() {
  if (F.isDeclaration() || F.hasAvailableExternallyLinkage() ||
      isRuntimeFunction(F) || F.hasFnAttribute(Attribute::Naked))
    return;
  if (rejectUnsupported())
    return;

  clearTailCalls();
  markForCodeGeneration();

  DominatorTree Tree(F);
  const SmallVector<BlockPlan, 32> Plans = planBlocks(Tree);
  const InstrumentationSites Sites = findSites(Plans);

  ++NumFunctionsMetered;
  NumBlocksInstrumented +=
      count_if(Plans, [](const BlockPlan &Plan) { return Plan.Charge > 0; });
  NumCommits += Sites.Returns.size();
  NumAccountingSites += Sites.AllocationCalls.size();

  // The profile is planned from the blocks as they are, and placed after
  // the metering: its counters take no part in the folding, and each call
  // site reads the fuel accounted after the flush before the call.
  std::optional<ProfilePlan> ProfilePlanned;
  if (Profile)
    ProfilePlanned = Profile->plan(F, Plans, Sites);

  if (DirectUpdates)
    instrumentDirectly(Plans, Sites);
  else
    instrumentInRegisters(Plans, Sites, Tree);

  if (ProfilePlanned)
    Profile->instrument(F, *ProfilePlanned);
}

} // namespace zoq_metering
