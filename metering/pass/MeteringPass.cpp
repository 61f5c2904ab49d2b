//===- MeteringPass.cpp - Fuel, signature and memory metering for zoq -----===//
//
// Instruments every function of a module for the zoq metering runtime
// (metering/runtime.cpp):
//
//  * every block whose charge (see "Cost model") is above 0 adds the charge
//    to the thread's fuel accumulator `__thread_local_fuel_used` and XORs
//    its block constant (see "Block constants") into the thread's signature
//    accumulator `__thread_local_runtime_signature`;
//  * every `ret` is preceded by a call of `__commit_tls`, which folds the
//    accumulators into the exported globals and enforces the fuel budget;
//  * every call of zoq_alloc, zoq_alloc_zeroed, zoq_realloc and zoq_dealloc
//    is preceded by the memory accounting steps (relaxed atomics on
//    `__curr_memory_usage`, `__total_memory_usage`, `__max_memory_usage`).
//
// The pass runs last in the optimisation pipeline, on the IR that goes to
// code generation, so the blocks it charges are the blocks that run.
//
// Updates are kept in registers.  Each function carries its not yet flushed
// charge and signature as two SSA values: a block adds its charge and XORs
// its constant into them, and they are flushed into the thread-locals (and
// reset to 0) before every real call or invoke and before every `ret`,
// `resume` and `unreachable`.  Every path therefore still adds the sum of
// its blocks' charges and the XOR of their constants, and the thread-locals
// hold the totals whenever a callee, a commit or the unwinder could look at
// them; a loop that calls nothing touches no memory for its metering.
// Updates of blocks without a call in between fold into one constant, and
// a join's update moves into the paths that lead to it.  The plainest form
// of the rule, every block updating the thread-locals itself, is kept as
// `zoq-metering<direct-updates>`: the tests check that both forms charge
// every execution alike.
//
// Metered code reads and writes memory, commits and may end the process, so
// the optimiser's facts about functions and calls that deny this (no memory
// access, always returns, ...) are dropped from everything but intrinsics.
//
// No tail call survives: the commit follows the last call of every function,
// `tail` markers are cleared and the backend is told not to form sibling
// calls; a `musttail` call cannot be honoured and is an error.  The machine
// outliner is turned off for metered functions, so no code is shared
// between functions after metering.
//
// Not metered: declarations, the runtime's own `__commit_tls` and
// `__check_fuel`, and code that the module would run at load or unload.
// The module must have none of the latter (no llvm.global_ctors or
// llvm.global_dtors entries, no exit-time registrations); the pass reports
// an error otherwise, since loading and unloading must change no counter.
//
//===----------------------------------------------------------------------===//

#include <cstdint>
#include <iterator>

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallPtrSet.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/ADT/StringSwitch.h"
#include "llvm/Analysis/InstructionSimplify.h"
#include "llvm/Config/llvm-config.h"
#include "llvm/IR/Constants.h"
#include "llvm/IR/DiagnosticInfo.h"
#include "llvm/IR/Dominators.h"
#include "llvm/IR/Function.h"
#include "llvm/IR/GlobalVariable.h"
#include "llvm/IR/IRBuilder.h"
#include "llvm/IR/Instructions.h"
#include "llvm/IR/IntrinsicInst.h"
#include "llvm/IR/Intrinsics.h"
#include "llvm/IR/Module.h"
#include "llvm/IR/PassManager.h"
#include "llvm/Passes/PassBuilder.h"
#include "llvm/Passes/PassPlugin.h"
#include "llvm/Transforms/Utils/PromoteMemToReg.h"

using namespace llvm;

namespace {

constexpr char PassName[] = "zoq-metering";

// Named metadata that marks a module as instrumented, so that a second run
// of the pass (for example in an LTO back end) changes nothing.
constexpr char MeteredMarker[] = "zoq.metered";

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

uint64_t blockConstant(StringRef FunctionName, uint64_t BlockIndex) {
  constexpr uint64_t Golden = 0x9e3779b97f4a7c15ULL;
  const uint64_t Constant = mix64(fnv1a64(FunctionName) + Golden * (BlockIndex + 1));
  // A constant of 0 would mix nothing; mix64 maps exactly one input to 0.
  return Constant != 0 ? Constant : Golden;
}

//===----------------------------------------------------------------------===//
// The runtime's symbols, declared in the module on first use
//===----------------------------------------------------------------------===//

constexpr char FuelAccumulatorName[] = "__thread_local_fuel_used";
constexpr char SignatureAccumulatorName[] = "__thread_local_runtime_signature";
constexpr char CommitName[] = "__commit_tls";
constexpr char CheckFuelName[] = "__check_fuel";
constexpr char CurrentUsageName[] = "__curr_memory_usage";
constexpr char TotalUsageName[] = "__total_memory_usage";
constexpr char PeakUsageName[] = "__max_memory_usage";

bool isRuntimeFunction(const Function &F) {
  return F.getName() == CommitName || F.getName() == CheckFuelName;
}

class RuntimeSymbols {
public:
  explicit RuntimeSymbols(Module &M) : M(M), Int64(Type::getInt64Ty(M.getContext())) {}

  // The per-thread accumulators are defined by the runtime with the
  // initial-exec model: a fixed offset from the thread pointer, loaded once
  // from the GOT, instead of a __tls_get_addr or TLSDESC call per access.
  // The model is set on every declaration, since the access sequence is
  // chosen from the declaration in this module.
  GlobalVariable *fuelAccumulator() { return threadLocal(FuelAccumulator, FuelAccumulatorName); }
  GlobalVariable *signatureAccumulator() {
    return threadLocal(SignatureAccumulator, SignatureAccumulatorName);
  }

  GlobalVariable *currentUsage() { return counter(CurrentUsage, CurrentUsageName); }
  GlobalVariable *totalUsage() { return counter(TotalUsage, TotalUsageName); }
  GlobalVariable *peakUsage() { return counter(PeakUsage, PeakUsageName); }

  FunctionCallee commit() {
    if (!Commit) {
      FunctionType *Type = FunctionType::get(Type::getVoidTy(M.getContext()), false);
      Function *F = M.getFunction(CommitName);
      if (!F) {
        F = Function::Create(Type, GlobalValue::ExternalLinkage, CommitName, M);
        F->setVisibility(GlobalValue::HiddenVisibility);
        F->setDSOLocal(true);
      } else if (F->getFunctionType() != Type) {
        M.getContext().emitError(Twine(PassName) + ": " + CommitName +
                                 " is declared with the wrong type");
      }
      F->setDoesNotThrow();
      Commit = F;
    }
    return FunctionCallee(Commit->getFunctionType(), Commit);
  }

private:
  GlobalVariable *threadLocal(GlobalVariable *&Cache, StringRef Name) {
    if (!Cache) {
      Cache = declare(Name, /*ThreadLocal=*/true);
      if (!Cache->isThreadLocal())
        M.getContext().emitError(Twine(PassName) + ": " + Name + " must be thread-local");
      Cache->setThreadLocalMode(GlobalValue::InitialExecTLSModel);
    }
    return Cache;
  }

  GlobalVariable *counter(GlobalVariable *&Cache, StringRef Name) {
    if (!Cache) {
      Cache = declare(Name, /*ThreadLocal=*/false);
      if (Cache->isThreadLocal())
        M.getContext().emitError(Twine(PassName) + ": " + Name + " must not be thread-local");
    }
    return Cache;
  }

  // An existing definition or declaration of `Name`, or a new declaration:
  // thread-local (the module's own accumulators, hidden) or not (the
  // counters the runtime exports, default visibility).
  GlobalVariable *declare(StringRef Name, bool ThreadLocal) {
    if (GlobalVariable *Existing = M.getGlobalVariable(Name, /*AllowInternal=*/true)) {
      if (Existing->getValueType() != Int64)
        M.getContext().emitError(Twine(PassName) + ": " + Name + " must be a 64-bit integer");
      return Existing;
    }
    auto *Declaration = new GlobalVariable(
        M, Int64, /*isConstant=*/false, GlobalValue::ExternalLinkage, /*Initializer=*/nullptr,
        Name, /*InsertBefore=*/nullptr,
        ThreadLocal ? GlobalValue::InitialExecTLSModel : GlobalValue::NotThreadLocal);
    if (ThreadLocal)
      Declaration->setVisibility(GlobalValue::HiddenVisibility);
    Declaration->setAlignment(Align(8));
    return Declaration;
  }

  Module &M;
  Type *Int64;
  GlobalVariable *FuelAccumulator = nullptr;
  GlobalVariable *SignatureAccumulator = nullptr;
  GlobalVariable *CurrentUsage = nullptr;
  GlobalVariable *TotalUsage = nullptr;
  GlobalVariable *PeakUsage = nullptr;
  Function *Commit = nullptr;
};

//===----------------------------------------------------------------------===//
// The allocation entry points of include/zoq/plugin_abi.h
//===----------------------------------------------------------------------===//

enum class AllocationCall { None, Allocate, Reallocate, Deallocate };

AllocationCall allocationCallKind(StringRef Name) {
  return StringSwitch<AllocationCall>(Name)
      .Case("zoq_alloc", AllocationCall::Allocate)
      .Case("zoq_alloc_zeroed", AllocationCall::Allocate)
      .Case("zoq_realloc", AllocationCall::Reallocate)
      .Case("zoq_dealloc", AllocationCall::Deallocate)
      .Default(AllocationCall::None);
}

AllocationCall allocationCallKind(const CallBase &Call) {
  const Function *Callee = Call.getCalledFunction();
  return Callee ? allocationCallKind(Callee->getName()) : AllocationCall::None;
}

// The argument positions of the sizes, and the parameter count that the ABI
// header gives each entry point.
struct AllocationSignature {
  unsigned Parameters;
  unsigned SizeArgument;     // the size allocated or released
  unsigned NewSizeArgument;  // reallocate only
};

AllocationSignature allocationSignature(AllocationCall Kind) {
  switch (Kind) {
  case AllocationCall::Allocate:
    return {2, 0, 0};  // (size, align)
  case AllocationCall::Reallocate:
    return {4, 1, 3};  // (ptr, old_size, align, new_size)
  case AllocationCall::Deallocate:
    return {3, 1, 0};  // (ptr, size, align)
  case AllocationCall::None:
    break;
  }
  return {0, 0, 0};
}

//===----------------------------------------------------------------------===//
// Module checks
//===----------------------------------------------------------------------===//

// Reports an error and returns false when the module breaks a rule that the
// instrumentation relies on.
bool checkModule(Module &M) {
  LLVMContext &Context = M.getContext();
  bool Ok = true;
  auto fail = [&](const Twine &Message) {
    Context.emitError(Twine(PassName) + ": " + Message);
    Ok = false;
  };

  // Loading and unloading the shared object must change no counter, so the
  // module may run none of its code from the initialiser or finaliser
  // arrays, nor register any to run at exit.
  for (const char *ArrayName : {"llvm.global_ctors", "llvm.global_dtors"}) {
    const GlobalVariable *Array = M.getGlobalVariable(ArrayName);
    if (!Array || !Array->hasInitializer())
      continue;
    const auto *Entries = dyn_cast<ConstantArray>(Array->getInitializer());
    if (Entries && Entries->getNumOperands() > 0)
      fail(Twine("module '") + M.getModuleIdentifier() + "' has " + ArrayName +
           " entries; metered code must not run when the shared object is loaded or unloaded");
  }
  for (const char *Registration :
       {"atexit", "__cxa_atexit", "__cxa_thread_atexit", "__cxa_thread_atexit_impl"}) {
    const Function *F = M.getFunction(Registration);
    if (F && !F->use_empty())
      fail(Twine("module '") + M.getModuleIdentifier() + "' calls " + Registration +
           "; metered code must not run when the process exits or the object is unloaded");
  }

  // Memory is accounted at call sites, so an entry point must only ever be
  // called directly, with the parameters of the ABI header.
  for (Function &F : M) {
    const AllocationCall Kind = allocationCallKind(F.getName());
    if (Kind == AllocationCall::None)
      continue;
    const AllocationSignature Signature = allocationSignature(Kind);
    FunctionType *Type = F.getFunctionType();
    const bool SizesAre64Bit =
        Type->getNumParams() == Signature.Parameters &&
        Type->getParamType(Signature.SizeArgument)->isIntegerTy(64) &&
        (Kind != AllocationCall::Reallocate ||
         Type->getParamType(Signature.NewSizeArgument)->isIntegerTy(64));
    if (!SizesAre64Bit)
      fail(F.getName() + " does not have the parameters of include/zoq/plugin_abi.h");
    for (const Use &U : F.uses()) {
      const auto *Call = dyn_cast<CallBase>(U.getUser());
      if (!Call || !Call->isCallee(&U))
        fail(Twine("the address of ") + F.getName() +
             " is taken; allocation entry points must be called directly so that every "
             "call is accounted");
    }
  }
  return Ok;
}

//===----------------------------------------------------------------------===//
// Facts that metering breaks
//
// Metered functions read and write the thread-locals, commit, and may end
// the process, so what the optimiser proved about their effects no longer
// holds: a `memory(none)` function may not be moved past the thread-local
// updates of its caller, nor a `willreturn` call be assumed to return.  The
// facts are dropped from every function and call that may reach metered
// code: all but intrinsics.  Declarations lose them too, since a function
// declared here may be metered in another unit of the module.
//===----------------------------------------------------------------------===//

constexpr Attribute::AttrKind FactsThatMeteringBreaks[] = {
    Attribute::Memory,       Attribute::WillReturn, Attribute::Speculatable,
    Attribute::NoSync,       Attribute::NoFree,     Attribute::NoCallback,
};

void forgetBrokenFacts(Module &M) {
  for (Function &F : M) {
    if (F.isIntrinsic())
      continue;
    for (Attribute::AttrKind Kind : FactsThatMeteringBreaks)
      F.removeFnAttr(Kind);
    for (BasicBlock &Block : F)
      for (Instruction &I : Block)
        if (auto *Call = dyn_cast<CallBase>(&I); Call && !isa<IntrinsicInst>(Call))
          for (Attribute::AttrKind Kind : FactsThatMeteringBreaks)
            Call->removeFnAttr(Kind);
  }
}

//===----------------------------------------------------------------------===//
// Instrumenting one function
//===----------------------------------------------------------------------===//

// Whether the thread-locals must hold the totals before this call: before
// every call of a function, which may commit, unwind or end the process.
// Intrinsics and inline assembly are code in place.
bool isRealCall(const CallBase &Call) {
  if (isa<InvokeInst>(Call))
    return true;  // it can unwind, whatever it calls
  if (isa<CallBrInst>(Call) || Call.isInlineAsm())
    return false;
  if (const Function *Callee = Call.getCalledFunction())
    return !Callee->isIntrinsic();
  return true;  // an indirect call
}

class FunctionInstrumenter {
public:
  FunctionInstrumenter(Function &F, RuntimeSymbols &Runtime, bool DirectUpdates)
      : F(F), Runtime(Runtime), Context(F.getContext()), Int64(Type::getInt64Ty(Context)),
        DirectUpdates(DirectUpdates) {}

  void run();

private:
  // One flush of a pending value into its thread-local: the read, the fold
  // (add or xor) and the write.  Removed again when the pending value turns
  // out to be 0 there.
  struct Flush {
    CallInst *Address;
    LoadInst *Read;
    Instruction *Fold;
    StoreInst *Write;
  };

  bool rejectUnsupported();
  void clearTailCalls();
  void addBlockUpdate(BasicBlock &Block, uint64_t Charge, uint64_t Constant);
  void addDirectUpdate(BasicBlock &Block, uint64_t Charge, uint64_t Constant);
  void flushBefore(Instruction *Point);
  Flush flushOne(IRBuilder<> &Builder, AllocaInst *Pending, GlobalVariable *Accumulator,
                 Instruction::BinaryOps Fold);
  void accountBefore(CallBase &Call, AllocationCall Kind);
  void commitBefore(ReturnInst &Return);
  void promoteAndSimplify(DominatorTree &Tree);
  void markForCodeGeneration();

  Function &F;
  RuntimeSymbols &Runtime;
  LLVMContext &Context;
  Type *Int64;
  // The reference form: every block updates the thread-locals itself.
  const bool DirectUpdates;

  AllocaInst *PendingFuel = nullptr;
  AllocaInst *PendingSignature = nullptr;
  StoreInst *PendingStart = nullptr;  // the last store that sets them to 0
  SmallVector<Instruction *, 32> BlockUpdates;
  SmallVector<Flush, 32> Flushes;
};

// musttail calls and funclet-based exception handling cannot be metered by
// these rules; both are reported as errors.
bool FunctionInstrumenter::rejectUnsupported() {
  for (BasicBlock &Block : F)
    for (Instruction &I : Block) {
      if (const auto *Call = dyn_cast<CallInst>(&I); Call && Call->isMustTailCall()) {
        Context.diagnose(DiagnosticInfoUnsupported(
            F,
            Twine(PassName) +
                ": musttail call in metered code; every metered function commits after its "
                "last call, so no call may replace the caller's return",
            I.getDebugLoc()));
        return true;
      }
      if (isa<CatchSwitchInst, CatchPadInst, CleanupPadInst>(I)) {
        Context.diagnose(DiagnosticInfoUnsupported(
            F, Twine(PassName) + ": funclet-based exception handling is not supported",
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

void FunctionInstrumenter::addBlockUpdate(BasicBlock &Block, uint64_t Charge, uint64_t Constant) {
  // In the entry block, after the pending values are set to 0.
  IRBuilder<> Builder(&Block, &Block == &F.getEntryBlock()
                                  ? std::next(PendingStart->getIterator())
                                  : Block.getFirstInsertionPt());
  Value *Fuel = Builder.CreateLoad(Int64, PendingFuel);
  auto *NewFuel = cast<Instruction>(Builder.CreateAdd(Fuel, ConstantInt::get(Int64, Charge)));
  Builder.CreateStore(NewFuel, PendingFuel);
  Value *Signature = Builder.CreateLoad(Int64, PendingSignature);
  auto *NewSignature =
      cast<Instruction>(Builder.CreateXor(Signature, ConstantInt::get(Int64, Constant)));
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
  auto update = [&](GlobalVariable *Accumulator, Instruction::BinaryOps Op, uint64_t Value) {
    CallInst *Address = Builder.CreateThreadLocalAddress(Accumulator);
    LoadInst *Old = Builder.CreateAlignedLoad(Int64, Address, Align(8));
    Builder.CreateAlignedStore(Builder.CreateBinOp(Op, Old, ConstantInt::get(Int64, Value)),
                               Address, Align(8));
  };
  update(Runtime.fuelAccumulator(), Instruction::Add, Charge);
  update(Runtime.signatureAccumulator(), Instruction::Xor, Constant);
}

FunctionInstrumenter::Flush FunctionInstrumenter::flushOne(IRBuilder<> &Builder,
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
  Flushes.push_back(flushOne(Builder, PendingFuel, Runtime.fuelAccumulator(), Instruction::Add));
  Flushes.push_back(
      flushOne(Builder, PendingSignature, Runtime.signatureAccumulator(), Instruction::Xor));
}

// The accounting steps, immediately before the call: relaxed atomics on the
// shared counters, the peak raised to the current usage before the
// addition.
void FunctionInstrumenter::accountBefore(CallBase &Call, AllocationCall Kind) {
  IRBuilder<> Builder(&Call);
  const AllocationSignature Signature = allocationSignature(Kind);
  const MaybeAlign Alignment(8);
  const AtomicOrdering Relaxed = AtomicOrdering::Monotonic;
  auto rmw = [&](AtomicRMWInst::BinOp Op, GlobalVariable *Counter, Value *Operand) {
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
    Value *Growth =
        Builder.CreateBinaryIntrinsic(Intrinsic::smax, Difference, ConstantInt::get(Int64, 0));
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

// Turns the two pending slots into SSA values, folds what is known at
// compile time, and drops flushes of a pending value that is 0 there.
void FunctionInstrumenter::promoteAndSimplify(DominatorTree &Tree) {
  SmallPtrSet<PHINode *, 16> ExistingPhis;
  for (BasicBlock &Block : F)
    for (PHINode &Phi : Block.phis())
      ExistingPhis.insert(&Phi);

  PromoteMemToReg({PendingFuel, PendingSignature}, Tree);

  SmallPtrSet<Instruction *, 32> Ours;
  SmallVector<Instruction *, 64> Worklist;
  auto track = [&](Instruction *I) {
    if (Ours.insert(I).second)
      Worklist.push_back(I);
  };
  for (Instruction *I : BlockUpdates)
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
      if (auto *UserInstruction = dyn_cast<Instruction>(U); Ours.contains(UserInstruction))
        Worklist.push_back(UserInstruction);
  };
  auto replace = [&](Instruction *Old, Value *New) {
    Changed = true;
    for (User *U : Old->users())
      if (auto *UserInstruction = dyn_cast<Instruction>(U); Ours.contains(UserInstruction))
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
      continue;  // already erased
    if (Value *Simpler = simplifyInstruction(I, Query)) {
      replace(I, Simpler);
      continue;
    }
    auto *Outer = dyn_cast<BinaryOperator>(I);
    auto *OuterConstant = Outer ? dyn_cast<ConstantInt>(Outer->getOperand(1)) : nullptr;
    if (!OuterConstant)
      continue;
    auto fold = [&](const APInt &Left, const APInt &Right) {
      return ConstantInt::get(Int64, Outer->getOpcode() == Instruction::Add ? Left + Right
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
      return Update && Ours.contains(Update) && Update->getOpcode() == Outer->getOpcode() &&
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
          Update->setOperand(1, fold(cast<ConstantInt>(Update->getOperand(1))->getValue(),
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
    if (!Inner || !Ours.contains(Inner) || Inner->getOpcode() != Outer->getOpcode())
      continue;
    auto *InnerConstant = dyn_cast<ConstantInt>(Inner->getOperand(1));
    if (!InnerConstant)
      continue;
    Outer->setOperand(0, Inner->getOperand(0));
    Outer->setOperand(1, fold(InnerConstant->getValue(), OuterConstant->getValue()));
    if (Inner->use_empty())
      erase(Inner);
    revisit(Outer);
  }

  for (const Flush &Flush : Flushes) {
    auto *Delta = dyn_cast<ConstantInt>(Flush.Fold->getOperand(1));
    if (!Delta || !Delta->isZero())
      continue;
    Flush.Write->eraseFromParent();
    Flush.Fold->eraseFromParent();
    Flush.Read->eraseFromParent();
    if (Flush.Address->use_empty())
      Flush.Address->eraseFromParent();
  }
}

// Code generation must neither turn a call into a jump that replaces the
// return (the commit follows every call) nor factor code out into pieces
// shared between functions.
void FunctionInstrumenter::markForCodeGeneration() {
  F.addFnAttr("disable-tail-calls", "true");
  F.addFnAttr("nooutline");
}

void FunctionInstrumenter::run() {
  if (F.isDeclaration() || F.hasAvailableExternallyLinkage() || isRuntimeFunction(F) ||
      F.hasFnAttribute(Attribute::Naked))
    return;
  if (rejectUnsupported())
    return;

  clearTailCalls();
  markForCodeGeneration();

  DominatorTree Tree(F);

  // Charges and constants first, from the function as optimised; blocks
  // are numbered in their order in the function.
  struct BlockPlan {
    BasicBlock *Block;
    uint64_t Charge;
    uint64_t Constant;
  };
  SmallVector<BlockPlan, 32> Plans;
  uint64_t Index = 0;
  for (BasicBlock &Block : F) {
    // Unreachable blocks never run: they get no plan, but keep their number.
    if (Tree.isReachableFromEntry(&Block)) {
      const uint64_t Charge = blockCharge(Block);
      Plans.push_back({&Block, Charge, Charge > 0 ? blockConstant(F.getName(), Index) : 0});
    }
    ++Index;
  }

  // What each block needs, collected before anything is inserted.
  SmallVector<Instruction *, 32> FlushPoints;
  SmallVector<std::pair<CallBase *, AllocationCall>, 8> AllocationCalls;
  SmallVector<ReturnInst *, 8> Returns;
  for (const BlockPlan &Plan : Plans) {
    for (Instruction &I : *Plan.Block) {
      if (auto *Call = dyn_cast<CallBase>(&I)) {
        if (isRealCall(*Call))
          FlushPoints.push_back(Call);
        if (const AllocationCall Kind = allocationCallKind(*Call); Kind != AllocationCall::None)
          AllocationCalls.push_back({Call, Kind});
      }
    }
    Instruction *End = Plan.Block->getTerminator();
    if (auto *Return = dyn_cast<ReturnInst>(End))
      Returns.push_back(Return);
    else if (isa<ResumeInst, UnreachableInst>(End))
      FlushPoints.push_back(End);
  }

  if (DirectUpdates) {
    for (const BlockPlan &Plan : Plans)
      if (Plan.Charge > 0)
        addDirectUpdate(*Plan.Block, Plan.Charge, Plan.Constant);
    for (auto [Call, Kind] : AllocationCalls)
      accountBefore(*Call, Kind);
    for (ReturnInst *Return : Returns)
      commitBefore(*Return);
    return;
  }

  // The pending values start at 0 in the entry block.
  IRBuilder<> EntryBuilder(&F.getEntryBlock(), F.getEntryBlock().getFirstInsertionPt());
  PendingFuel = EntryBuilder.CreateAlloca(Int64, nullptr, "zoq.pending.fuel");
  PendingSignature = EntryBuilder.CreateAlloca(Int64, nullptr, "zoq.pending.signature");
  EntryBuilder.CreateStore(ConstantInt::get(Int64, 0), PendingFuel);
  PendingStart = EntryBuilder.CreateStore(ConstantInt::get(Int64, 0), PendingSignature);

  // Block updates come first in their blocks, so every flush inserted
  // later before an instruction of the block follows them.
  for (const BlockPlan &Plan : Plans)
    if (Plan.Charge > 0)
      addBlockUpdate(*Plan.Block, Plan.Charge, Plan.Constant);
  for (Instruction *Point : FlushPoints)
    flushBefore(Point);
  for (auto [Call, Kind] : AllocationCalls)
    accountBefore(*Call, Kind);
  for (ReturnInst *Return : Returns)
    commitBefore(*Return);

  promoteAndSimplify(Tree);
}

//===----------------------------------------------------------------------===//
// The pass and its registration
//===----------------------------------------------------------------------===//

struct MeteringPass : PassInfoMixin<MeteringPass> {
  explicit MeteringPass(bool DirectUpdates = false) : DirectUpdates(DirectUpdates) {}

  PreservedAnalyses run(Module &M, ModuleAnalysisManager &) {
    if (M.getNamedMetadata(MeteredMarker))
      return PreservedAnalyses::all();
    if (!checkModule(M))
      return PreservedAnalyses::all();

    SmallVector<Function *, 64> Functions;
    for (Function &F : M)
      Functions.push_back(&F);
    forgetBrokenFacts(M);
    RuntimeSymbols Runtime(M);
    for (Function *F : Functions)
      FunctionInstrumenter(*F, Runtime, DirectUpdates).run();
    M.getOrInsertNamedMetadata(MeteredMarker);
    return PreservedAnalyses::none();
  }

  // Metering is part of the program's meaning: it must also run at -O0
  // and on optnone functions.
  static bool isRequired() { return true; }

  bool DirectUpdates;
};

} // namespace

extern "C" LLVM_ATTRIBUTE_WEAK __attribute__((visibility("default"))) PassPluginLibraryInfo
llvmGetPassPluginInfo() {
  return {LLVM_PLUGIN_API_VERSION, PassName, LLVM_VERSION_STRING, [](PassBuilder &Builder) {
            // Last in every optimisation pipeline, -O0 included, so the pass
            // sees the IR that goes to code generation.
            Builder.registerOptimizerLastEPCallback(
                [](ModulePassManager &Passes, OptimizationLevel) {
                  Passes.addPass(MeteringPass());
                });
            // `opt -passes=zoq-metering`, for the pass's own tests, and
            // `zoq-metering<direct-updates>`, the reference form that every
            // block updates the thread-locals itself.
            Builder.registerPipelineParsingCallback(
                [](StringRef Name, ModulePassManager &Passes,
                   ArrayRef<PassBuilder::PipelineElement>) {
                  if (Name == PassName) {
                    Passes.addPass(MeteringPass());
                    return true;
                  }
                  if (Name == (Twine(PassName) + "<direct-updates>").str()) {
                    Passes.addPass(MeteringPass(/*DirectUpdates=*/true));
                    return true;
                  }
                  return false;
                });
          }};
}
