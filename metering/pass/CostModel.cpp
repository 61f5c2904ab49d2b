//===- CostModel.cpp - Block charges and block constants ------------------===//

#include "CostModel.h"

#include "llvm/IR/BasicBlock.h"
#include "llvm/IR/Instructions.h"
#include "llvm/IR/IntrinsicInst.h"
#include "llvm/IR/Intrinsics.h"

using namespace llvm;

namespace zoq_metering {
namespace {

//===----------------------------------------------------------------------===//
// Cost model
//
// The charge of a block is the sum of the counts of its instructions.  The
// instrumentation that this pass adds is not counted.  Every choice that
// the metering rules leave open is made here and nowhere else.
//===----------------------------------------------------------------------===//

uint64_t intrinsicCount(const IntrinsicInst &Intrinsic) {
  switch (Intrinsic.getIntrinsicID()) {
  // Block copy and fill: 2 each.  They stand for a loop or a library call
  // over the whole block, more than one arithmetic operation.
  case Intrinsic::memcpy:
  case Intrinsic::memcpy_inline:
  case Intrinsic::memmove:
  case Intrinsic::memset:
  case Intrinsic::memset_inline:
  case Intrinsic::memcpy_element_unordered_atomic:
  case Intrinsic::memmove_element_unordered_atomic:
  case Intrinsic::memset_element_unordered_atomic:
    return 2;

  // Bit counting, byte swap and bit reversal: 1 each, a single operation
  // or a short fixed sequence.
  case Intrinsic::ctpop:
  case Intrinsic::ctlz:
  case Intrinsic::cttz:
  case Intrinsic::bswap:
  case Intrinsic::bitreverse:
    return 1;

  // Traps: 1 each.  The block ends at the `unreachable` after them.
  case Intrinsic::trap:
  case Intrinsic::debugtrap:
  case Intrinsic::ubsantrap:
    return 1;

  // Markers for debug information, object lifetimes, optimiser facts and
  // annotations: 0 each.  They emit no operation.
  case Intrinsic::dbg_declare:
  case Intrinsic::dbg_value:
  case Intrinsic::dbg_label:
  case Intrinsic::dbg_assign:
  case Intrinsic::lifetime_start:
  case Intrinsic::lifetime_end:
  case Intrinsic::invariant_start:
  case Intrinsic::invariant_end:
  case Intrinsic::launder_invariant_group:
  case Intrinsic::strip_invariant_group:
  case Intrinsic::assume:
  case Intrinsic::experimental_noalias_scope_decl:
  case Intrinsic::expect:
  case Intrinsic::expect_with_probability:
  case Intrinsic::is_constant:
  case Intrinsic::objectsize:
  case Intrinsic::allow_runtime_check:
  case Intrinsic::allow_ubsan_check:
  case Intrinsic::sideeffect:
  case Intrinsic::pseudoprobe:
  case Intrinsic::donothing:
  case Intrinsic::annotation:
  case Intrinsic::codeview_annotation:
  case Intrinsic::ptr_annotation:
  case Intrinsic::var_annotation:
    return 0;

  // Storage: the address of a thread-local variable, stack save and
  // restore around dynamic allocas, and prefetch hints: 0 each, like the
  // loads, stores and stack reservations they belong to.
  case Intrinsic::threadlocal_address:
  case Intrinsic::stacksave:
  case Intrinsic::stackrestore:
  case Intrinsic::prefetch:
    return 0;

  // Every other intrinsic computes a value (minimum and maximum, absolute
  // value, funnel shifts, arithmetic with overflow, saturating arithmetic,
  // floating-point functions, vector reductions): 1 each, like the
  // arithmetic it stands for.
  default:
    return 1;
  }
}

} // namespace

uint64_t instructionCount(const Instruction &I) {
  // The instruction that ends the block: 0.  Branches, switches, `ret`,
  // `unreachable`, `resume`, and `invoke`, a call that ends the block
  // because it has an exception edge.
  if (I.isTerminator())
    return 0;

  // PHI nodes: 0.  They become register moves on the incoming edges, or
  // nothing.
  if (isa<PHINode>(I))
    return 0;

  // Exception entry (`landingpad`) and `freeze`: 0.  Neither emits an
  // operation of its own.
  if (I.isEHPad() || isa<FreezeInst>(I))
    return 0;

  // Memory access and stack reservation: loads, stores, `alloca`,
  // `va_arg` and fences: 0.
  if (isa<LoadInst, StoreInst, AllocaInst, VAArgInst, FenceInst>(I))
    return 0;

  // Conversions between integer widths, between integers, floating point
  // and pointers, and between types of the same size (every cast): 0.
  if (isa<CastInst>(I))
    return 0;

  if (const auto *Call = dyn_cast<CallInst>(&I)) {
    if (const auto *Intrinsic = dyn_cast<IntrinsicInst>(Call))
      return intrinsicCount(*Intrinsic);
    // Inline assembly: 1.  It is code in place, not a call of a function.
    if (Call->isInlineAsm())
      return 1;
    // A call of a function that does not end the block: 4, plus 1 per
    // argument passed.  In IR a hidden pointer to the result (`sret`) is an
    // argument of its own, so it counts.
    return 4 + Call->arg_size();
  }

  // Everything else computes a value: 1 each.  Integer and floating-point
  // arithmetic, logic and shifts, comparisons, `select`, address arithmetic
  // (`getelementptr`), atomic read-modify-write (`atomicrmw`, `cmpxchg`),
  // vector element access and shuffles, aggregate element access.
  return 1;
}

uint64_t blockCharge(const BasicBlock &Block) {
  uint64_t Charge = 0;
  for (const Instruction &I : Block)
    Charge += instructionCount(I);
  return Charge;
}

//===----------------------------------------------------------------------===//
// Block constants
//
// A block's constant depends only on the function's name and the block's
// position in the function: never on addresses or on the order in which
// things are compiled, so the same sources give the same constants in
// every build and hence the same runtime signature.
//===----------------------------------------------------------------------===//

namespace {

uint64_t fnv1a64(StringRef Bytes) {
  uint64_t Hash = 0xcbf29ce484222325ULL;
  for (unsigned char Byte : Bytes.bytes()) {
    Hash ^= Byte;
    Hash *= 0x100000001b3ULL;
  }
  return Hash;
}

// SplitMix64's output function: a bijection that spreads every input bit
// over the whole word.
uint64_t mix64(uint64_t Z) {
  Z = (Z ^ (Z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  Z = (Z ^ (Z >> 27)) * 0x94d049bb133111ebULL;
  return Z ^ (Z >> 31);
}

} // namespace

uint64_t blockConstant(StringRef FunctionName, uint64_t BlockIndex) {
  constexpr uint64_t Golden = 0x9e3779b97f4a7c15ULL;
  const uint64_t Constant =
      mix64(fnv1a64(FunctionName) + Golden * (BlockIndex + 1));
  // A constant of 0 would mix nothing; mix64 maps exactly one input to 0.
  return Constant != 0 ? Constant : Golden;
}

} // namespace zoq_metering
