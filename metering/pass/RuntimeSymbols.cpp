//===- RuntimeSymbols.cpp - The runtime's symbols in a module -------------===//

#include "RuntimeSymbols.h"

#include "MeteringNames.h"
#include "llvm/ADT/Twine.h"
#include "llvm/IR/LLVMContext.h"

using namespace llvm;

namespace zoq_metering {

// Resolves each runtime symbol by name and keeps the result for the life of the object. The
// variable accessors pass their own cache field to threadLocal() or counter(), which call
// declare() only while that field is null, so the lookup and its type checks run once per symbol.
// commit() follows the same pattern for the function. The cached pointers are handed out again
// without another lookup, so these globals must stay in the module while the object is in use.
bool isRuntimeFunction(const Function &F) {
  return F.getName() == CommitName || F.getName() == CheckFuelName;
}

GlobalVariable *RuntimeSymbols::fuelAccumulator() {
  return threadLocal(FuelAccumulator, FuelAccumulatorName);
}

GlobalVariable *RuntimeSymbols::signatureAccumulator() {
  return threadLocal(SignatureAccumulator, SignatureAccumulatorName);
}

GlobalVariable *RuntimeSymbols::fuelRemaining() {
  return counter(FuelRemaining, FuelRemainingName);
}
GlobalVariable *RuntimeSymbols::currentUsage() {
  return counter(CurrentUsage, CurrentUsageName);
}
GlobalVariable *RuntimeSymbols::totalUsage() {
  return counter(TotalUsage, TotalUsageName);
}
GlobalVariable *RuntimeSymbols::peakUsage() {
  return counter(PeakUsage, PeakUsageName);
}

FunctionCallee RuntimeSymbols::commit() {
  if (!Commit) {
    FunctionType *Type =
        FunctionType::get(Type::getVoidTy(M.getContext()), false);
    Function *F = M.getFunction(CommitName);
    if (!F) {
      F = Function::Create(Type, GlobalValue::ExternalLinkage, CommitName, M);
      F->setVisibility(GlobalValue::HiddenVisibility);
      // Hidden and DSO-local let the call bind directly, so the definition has to be linked into
      // the same shared object.
      F->setDSOLocal(true);
    } else if (F->getFunctionType() != Type) {
      M.getContext().emitError(Twine(PassName) + ": " + CommitName +
                               " is declared with the wrong type");
    }
    F->setDoesNotThrow();
    Commit = F;
  }
  // Takes the type from the function itself, so callee and type agree even after a mismatch was
  // reported.
  return FunctionCallee(Commit->getFunctionType(), Commit);
}

// Cache is a reference to the member pointer, so the assignment below fills the caller's field.
GlobalVariable *RuntimeSymbols::threadLocal(GlobalVariable *&Cache,
                                            StringRef Name) {
  if (!Cache) {
    Cache = declare(Name, /*ThreadLocal=*/true);
    if (!Cache->isThreadLocal())
      M.getContext().emitError(Twine(PassName) + ": " + Name +
                               " must be thread-local");
    // Must follow the check: setting a TLS model makes the global thread-local, which would hide a
    // wrong declaration.
    Cache->setThreadLocalMode(GlobalValue::InitialExecTLSModel);
  }
  return Cache;
}

GlobalVariable *RuntimeSymbols::counter(GlobalVariable *&Cache,
                                        StringRef Name) {
  if (!Cache) {
    Cache = declare(Name, /*ThreadLocal=*/false);
    if (Cache->isThreadLocal())
      M.getContext().emitError(Twine(PassName) + ": " + Name +
                               " must not be thread-local");
  }
  return Cache;
}

// An existing definition or declaration of `Name`, or a new declaration:
// thread-local (the module's own accumulators, hidden) or not (the
// counters the runtime exports, default visibility).
GlobalVariable *RuntimeSymbols::declare(StringRef Name, bool ThreadLocal) {
  // Internal globals count too; without them a new declaration would clash and be renamed, giving
  // a separate variable.
  if (GlobalVariable *Existing =
          M.getGlobalVariable(Name, /*AllowInternal=*/true)) {
    if (Existing->getValueType() != Int64)
      M.getContext().emitError(Twine(PassName) + ": " + Name +
                               " must be a 64-bit integer");
    // An existing global keeps its linkage, visibility and alignment.
    return Existing;
  }
  auto *Declaration = new GlobalVariable(
      M, Int64, /*isConstant=*/false, GlobalValue::ExternalLinkage,
      /*Initializer=*/nullptr, Name, /*InsertBefore=*/nullptr,
      ThreadLocal ? GlobalValue::InitialExecTLSModel
                  : GlobalValue::NotThreadLocal);
  if (ThreadLocal)
    Declaration->setVisibility(GlobalValue::HiddenVisibility);
  Declaration->setAlignment(Align(8));
  return Declaration;
}

} // namespace zoq_metering
