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
namespace {

// The pending values' SSA form, rewritten to a fixed point: the block
// updates and the PHIs that promotion placed are ours, and the rules
// rewrite and erase only those.  A worklist holds the instructions to look
// at again; a change to an instruction may enable folds in its users, and
// the rules look further than that, so when the list runs empty after a
// change every instruction of ours is gone over again, until a round
// changes nothing.
class UpdateFolder {
public:
  explicit UpdateFolder(Function &F)
      : F(F), Int64(Type::getInt64Ty(F.getContext())),
        Query(F.getParent()->getDataLayout()) {}

  void track(Instruction *I) {
    if (Ours.insert(I).second)
      Worklist.push_back(I);
  }

  void run() {
    while (Instruction *I = next())
      visit(I);
  }

  // Additions of a charge to the pending fuel that are left.
  unsigned fuelUpdates() const {
    return unsigned(count_if(Ours, [](const Instruction *Update) {
      return Update->getOpcode() == Instruction::Add;
    }));
  }

private:
  // The next instruction of ours to look at, or null at the fixed point.
  Instruction *next() {
    for (;;) {
      if (Worklist.empty()) {
        if (!Changed)
          return nullptr;
        Changed = false;
        for (BasicBlock &Block : F)
          for (Instruction &Candidate : Block)
            if (Ours.contains(&Candidate))
              Worklist.push_back(&Candidate);
        continue;
      }
      Instruction *I = Worklist.pop_back_val();
      if (Ours.contains(I)) // not erased since it was queued
        return I;
    }
  }

  // The rules, the first that applies: what instruction simplification
  // knows, then the two folds of an update by a constant.
  void visit(Instruction *I) {
    if (Value *Simpler = simplifyInstruction(I, Query)) {
      replace(I, Simpler);
      return;
    }
    auto *Outer = dyn_cast<BinaryOperator>(I);
    auto *OuterConstant =
        Outer ? dyn_cast<ConstantInt>(Outer->getOperand(1)) : nullptr;
    if (!OuterConstant)
      return;
    if (!foldIntoIncomingPaths(*Outer, *OuterConstant))
      foldIntoInnerUpdate(*Outer, *OuterConstant);
  }

  // phi(a1, a2, ...) op c becomes phi(a1 op c, a2 op c, ...) when the PHI
  // has no other use and every incoming value takes c in without a new
  // instruction: a constant, or an update (x op c1) of ours whose only use
  // is this PHI.  A join's update moves into its incoming paths and folds
  // into theirs, one operation less on every path through it.
  bool foldIntoIncomingPaths(BinaryOperator &Outer,
                             ConstantInt &OuterConstant) {
    auto *Phi = dyn_cast<PHINode>(Outer.getOperand(0));
    if (!Phi || !Ours.contains(Phi) || !Phi->hasOneUse() ||
        !all_of(Phi->incoming_values(), [&](Value *Incoming) {
          return takesConstantIn(Incoming, Outer.getOpcode());
        }))
      return false;
    for (Use &Incoming : Phi->incoming_values()) {
      if (auto *Constant = dyn_cast<ConstantInt>(Incoming.get())) {
        Incoming.set(combine(Outer.getOpcode(), Constant->getValue(),
                             OuterConstant.getValue()));
      } else {
        auto *Update = cast<BinaryOperator>(Incoming.get());
        Update->setOperand(
            1, combine(Outer.getOpcode(),
                       cast<ConstantInt>(Update->getOperand(1))->getValue(),
                       OuterConstant.getValue()));
      }
    }
    replace(&Outer, Phi);
    revisit(Phi);
    return true;
  }

  bool takesConstantIn(Value *Incoming, unsigned Opcode) const {
    if (isa<ConstantInt>(Incoming))
      return true;
    auto *Update = dyn_cast<BinaryOperator>(Incoming);
    return Update && Ours.contains(Update) && Update->getOpcode() == Opcode &&
           isa<ConstantInt>(Update->getOperand(1)) && Update->hasOneUse();
  }

  // (x op c1) op c2 becomes x op (c1 op c2): the updates of consecutive
  // blocks fold into one, also across block boundaries.
  void foldIntoInnerUpdate(BinaryOperator &Outer, ConstantInt &OuterConstant) {
    auto *Inner = dyn_cast<BinaryOperator>(Outer.getOperand(0));
    if (!Inner || !Ours.contains(Inner) ||
        Inner->getOpcode() != Outer.getOpcode())
      return;
    auto *InnerConstant = dyn_cast<ConstantInt>(Inner->getOperand(1));
    if (!InnerConstant)
      return;
    Outer.setOperand(0, Inner->getOperand(0));
    Outer.setOperand(1, combine(Outer.getOpcode(), InnerConstant->getValue(),
                                OuterConstant.getValue()));
    if (Inner->use_empty())
      erase(Inner);
    revisit(&Outer);
  }

  // Two constants of an update, as one: the fuel adds, the signature XORs.
  Constant *combine(unsigned Opcode, const APInt &Left,
                    const APInt &Right) const {
    return ConstantInt::get(Int64, Opcode == Instruction::Add ? Left + Right
                                                              : Left ^ Right);
  }

  // Queues a changed instruction and its users of ours.
  void revisit(Instruction *Updated) {
    Changed = true;
    Worklist.push_back(Updated);
    for (User *U : Updated->users())
      if (auto *UserInstruction = dyn_cast<Instruction>(U);
          Ours.contains(UserInstruction))
        Worklist.push_back(UserInstruction);
  }

  void replace(Instruction *Old, Value *New) {
    Changed = true;
    for (User *U : Old->users())
      if (auto *UserInstruction = dyn_cast<Instruction>(U);
          Ours.contains(UserInstruction))
        revisit(UserInstruction);
    Old->replaceAllUsesWith(New);
    erase(Old);
  }

  void erase(Instruction *I) {
    Ours.erase(I);
    I->eraseFromParent();
  }

  Function &F;
  Type *Int64;
  const SimplifyQuery Query;
  SmallPtrSet<Instruction *, 32> Ours;
  SmallVector<Instruction *, 64> Worklist;
  bool Changed = false;
};

// Removes the flushes of a pending value that is 0 where they are; returns
// how many are kept.
unsigned dropZeroFlushes(ArrayRef<PendingFlush> Flushes) {
  unsigned Kept = 0;
  for (const PendingFlush &Flush : Flushes) {
    auto *Delta = dyn_cast<ConstantInt>(Flush.Fold->getOperand(1));
    if (!Delta || !Delta->isZero()) {
      ++Kept;
      continue;
    }
    Flush.Write->eraseFromParent();
    Flush.Fold->eraseFromParent();
    Flush.Read->eraseFromParent();
    if (Flush.Address->use_empty())
      Flush.Address->eraseFromParent();
  }
  return Kept;
}

} // namespace

// Turns the two pending slots into SSA values, folds what is known at
// compile time, and drops flushes of a pending value that is 0 there.
FoldedUpdates foldPendingUpdates(Function &F, DominatorTree &Tree,
                                 const PendingUpdates &Pending) {
  SmallPtrSet<PHINode *, 16> ExistingPhis;
  for (BasicBlock &Block : F)
    for (PHINode &Phi : Block.phis())
      ExistingPhis.insert(&Phi);

  PromoteMemToReg({Pending.Fuel, Pending.Signature}, Tree);

  UpdateFolder Folder(F);
  for (Instruction *I : Pending.BlockUpdates)
    Folder.track(I);
  for (BasicBlock &Block : F)
    for (PHINode &Phi : Block.phis())
      if (!ExistingPhis.contains(&Phi))
        Folder.track(&Phi);
  Folder.run();

  FoldedUpdates Result;
  Result.FuelUpdates = Folder.fuelUpdates();
  Result.FlushesKept = dropZeroFlushes(Pending.Flushes);
  return Result;
}

} // namespace zoq_metering
