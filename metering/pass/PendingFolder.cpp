//===- PendingFolder.cpp - Folding the pending updates --------------------===//

#include "PendingFolder.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallPtrSet.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/Analysis/InstructionSimplify.h"
#include "llvm/IR/Constants.h"
#include "llvm/IR/Dominators.h"
#include "llvm/IR/Function.h"
#include "llvm/IR/Instructions.h"
#include "llvm/IR/Module.h"
#include "llvm/Transforms/Utils/PromoteMemToReg.h"

using namespace llvm;

namespace zoq_metering {

// Turns the two pending slots into SSA values, folds what is known at
// compile time, and drops flushes of a pending value that is 0 there.
FoldedUpdates foldPendingUpdates(Function &F, DominatorTree &Tree,
                                 const PendingUpdates &Pending) {
  Type *Int64 = Type::getInt64Ty(F.getContext());
  SmallPtrSet<PHINode *, 16> ExistingPhis;
  for (BasicBlock &Block : F)
    for (PHINode &Phi : Block.phis())
      ExistingPhis.insert(&Phi);

  PromoteMemToReg({Pending.Fuel, Pending.Signature}, Tree);

  SmallPtrSet<Instruction *, 32> Ours;
  SmallVector<Instruction *, 64> Worklist;
  auto track = [&](Instruction *I) {
    if (Ours.insert(I).second)
      Worklist.push_back(I);
  };
  for (Instruction *I : Pending.BlockUpdates)
    track(I);
  for (BasicBlock &Block : F)
    for (PHINode &Phi : Block.phis())
      if (!ExistingPhis.contains(&Phi))
        track(&Phi);

  const SimplifyQuery Query(F.getParent()->getDataLayout());
  auto erase = [&](Instruction *I) {
    Ours.erase(I);
    I->eraseFromParent();
  };
  // A change to an instruction may enable folds in its users; the patterns
  // below look further than that, so the whole set is gone over again until
  // a round changes nothing.
  bool Changed = false;
  auto revisit = [&](Instruction *Updated) {
    Changed = true;
    Worklist.push_back(Updated);
    for (User *U : Updated->users())
      if (auto *UserInstruction = dyn_cast<Instruction>(U);
          Ours.contains(UserInstruction))
        Worklist.push_back(UserInstruction);
  };
  auto replace = [&](Instruction *Old, Value *New) {
    Changed = true;
    for (User *U : Old->users())
      if (auto *UserInstruction = dyn_cast<Instruction>(U);
          Ours.contains(UserInstruction))
        revisit(UserInstruction);
    Old->replaceAllUsesWith(New);
    erase(Old);
  };

  for (;;) {
    if (Worklist.empty()) {
      if (!Changed)
        break;
      Changed = false;
      for (BasicBlock &Block : F)
        for (Instruction &Candidate : Block)
          if (Ours.contains(&Candidate))
            Worklist.push_back(&Candidate);
      continue;
    }
    Instruction *I = Worklist.pop_back_val();
    if (!Ours.contains(I))
      continue; // already erased
    if (Value *Simpler = simplifyInstruction(I, Query)) {
      replace(I, Simpler);
      continue;
    }
    auto *Outer = dyn_cast<BinaryOperator>(I);
    auto *OuterConstant =
        Outer ? dyn_cast<ConstantInt>(Outer->getOperand(1)) : nullptr;
    if (!OuterConstant)
      continue;
    auto fold = [&](const APInt &Left, const APInt &Right) {
      return ConstantInt::get(Int64, Outer->getOpcode() == Instruction::Add
                                         ? Left + Right
                                         : Left ^ Right);
    };

    // phi(a1, a2, ...) op c becomes phi(a1 op c, a2 op c, ...) when the PHI
    // has no other use and every incoming value takes c in without a new
    // instruction: a constant, or an update (x op c1) of ours whose only
    // use is this PHI.  A join's update moves into its incoming paths and
    // folds into theirs, one operation less on every path through it.
    auto takesConstantIn = [&](Value *Incoming) {
      if (isa<ConstantInt>(Incoming))
        return true;
      auto *Update = dyn_cast<BinaryOperator>(Incoming);
      return Update && Ours.contains(Update) &&
             Update->getOpcode() == Outer->getOpcode() &&
             isa<ConstantInt>(Update->getOperand(1)) && Update->hasOneUse();
    };
    if (auto *Phi = dyn_cast<PHINode>(Outer->getOperand(0));
        Phi && Ours.contains(Phi) && Phi->hasOneUse() &&
        all_of(Phi->incoming_values(), takesConstantIn)) {
      for (Use &Incoming : Phi->incoming_values()) {
        if (auto *Constant = dyn_cast<ConstantInt>(Incoming.get())) {
          Incoming.set(fold(Constant->getValue(), OuterConstant->getValue()));
        } else {
          auto *Update = cast<BinaryOperator>(Incoming.get());
          Update->setOperand(
              1, fold(cast<ConstantInt>(Update->getOperand(1))->getValue(),
                      OuterConstant->getValue()));
        }
      }
      replace(Outer, Phi);
      revisit(Phi);
      continue;
    }

    // (x op c1) op c2 becomes x op (c1 op c2): the updates of consecutive
    // blocks fold into one, also across block boundaries.
    auto *Inner = dyn_cast<BinaryOperator>(Outer->getOperand(0));
    if (!Inner || !Ours.contains(Inner) ||
        Inner->getOpcode() != Outer->getOpcode())
      continue;
    auto *InnerConstant = dyn_cast<ConstantInt>(Inner->getOperand(1));
    if (!InnerConstant)
      continue;
    Outer->setOperand(0, Inner->getOperand(0));
    Outer->setOperand(
        1, fold(InnerConstant->getValue(), OuterConstant->getValue()));
    if (Inner->use_empty())
      erase(Inner);
    revisit(Outer);
  }

  FoldedUpdates Result;
  for (Instruction *Update : Ours)
    if (Update->getOpcode() == Instruction::Add)
      ++Result.FuelUpdates;

  for (const PendingFlush &Flush : Pending.Flushes) {
    auto *Delta = dyn_cast<ConstantInt>(Flush.Fold->getOperand(1));
    if (!Delta || !Delta->isZero()) {
      ++Result.FlushesKept;
      continue;
    }
    Flush.Write->eraseFromParent();
    Flush.Fold->eraseFromParent();
    Flush.Read->eraseFromParent();
    if (Flush.Address->use_empty())
      Flush.Address->eraseFromParent();
  }
  return Result;
}

} // namespace zoq_metering
