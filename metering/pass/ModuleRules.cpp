//===- ModuleRules.cpp - What a module must be, what metering breaks ------===//

#include "ModuleRules.h"

#include "AllocationEntryPoints.h"
#include "MeteringNames.h"
#include "llvm/IR/Constants.h"
#include "llvm/IR/Function.h"
#include "llvm/IR/GlobalVariable.h"
#include "llvm/IR/InstrTypes.h"
#include "llvm/IR/IntrinsicInst.h"
#include "llvm/IR/LLVMContext.h"
#include "llvm/IR/Module.h"

using namespace llvm;

namespace zoq_metering {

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
           " entries; metered code must not run when the shared object is "
           "loaded or unloaded");
  }
  for (const char *Registration :
       {"atexit", "__cxa_atexit", "__cxa_thread_atexit",
        "__cxa_thread_atexit_impl"}) {
    const Function *F = M.getFunction(Registration);
    if (F && !F->use_empty())
      fail(Twine("module '") + M.getModuleIdentifier() + "' calls " +
           Registration +
           "; metered code must not run when the process exits or the object "
           "is unloaded");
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
      fail(F.getName() +
           " does not have the parameters of include/zoq/plugin_abi.h");
    for (const Use &U : F.uses()) {
      const auto *Call = dyn_cast<CallBase>(U.getUser());
      if (!Call || !Call->isCallee(&U))
        fail(Twine("the address of ") + F.getName() +
             " is taken; allocation entry points must be called directly so "
             "that every "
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

namespace {

constexpr Attribute::AttrKind FactsThatMeteringBreaks[] = {
    Attribute::Memory, Attribute::WillReturn, Attribute::Speculatable,
    Attribute::NoSync, Attribute::NoFree,     Attribute::NoCallback,
};

} // namespace

void forgetBrokenFacts(Module &M) {
  for (Function &F : M) {
    if (F.isIntrinsic())
      continue;
    for (Attribute::AttrKind Kind : FactsThatMeteringBreaks)
      F.removeFnAttr(Kind);
    for (BasicBlock &Block : F)
      for (Instruction &I : Block)
        if (auto *Call = dyn_cast<CallBase>(&I);
            Call && !isa<IntrinsicInst>(Call))
          for (Attribute::AttrKind Kind : FactsThatMeteringBreaks)
            Call->removeFnAttr(Kind);
  }
}

} // namespace zoq_metering
