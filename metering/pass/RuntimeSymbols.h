//===- RuntimeSymbols.h - The runtime's symbols in a module -----*- C++ -*-===//
//
// The metering runtime's accumulators, counters and commit, declared in the
// module being instrumented on first use (or taken from an existing
// declaration or definition, after checking its type).
//
//===----------------------------------------------------------------------===//
#pragma once

#include "llvm/ADT/StringRef.h"
#include "llvm/IR/DerivedTypes.h"
#include "llvm/IR/Function.h"
#include "llvm/IR/GlobalVariable.h"
#include "llvm/IR/Module.h"

namespace zoq_metering {

// The runtime's own functions, which are never metered.
bool isRuntimeFunction(const llvm::Function &F);

class RuntimeSymbols {
public:
  explicit RuntimeSymbols(llvm::Module &M)
      : M(M), Int64(llvm::Type::getInt64Ty(M.getContext())) {}

  // The per-thread accumulators are defined by the runtime with the
  // initial-exec model: a fixed offset from the thread pointer, loaded once
  // from the GOT, instead of a __tls_get_addr or TLSDESC call per access.
  // The model is set on every declaration, since the access sequence is
  // chosen from the declaration in this module.
  llvm::GlobalVariable *fuelAccumulator();
  llvm::GlobalVariable *signatureAccumulator();

  llvm::GlobalVariable *fuelRemaining();
  llvm::GlobalVariable *currentUsage();
  llvm::GlobalVariable *totalUsage();
  llvm::GlobalVariable *peakUsage();

  llvm::FunctionCallee commit();

private:
  llvm::GlobalVariable *threadLocal(llvm::GlobalVariable *&Cache,
                                    llvm::StringRef Name);
  llvm::GlobalVariable *counter(llvm::GlobalVariable *&Cache,
                                llvm::StringRef Name);
  llvm::GlobalVariable *declare(llvm::StringRef Name, bool ThreadLocal);

  llvm::Module &M;
  llvm::Type *Int64;
  llvm::GlobalVariable *FuelAccumulator = nullptr;
  llvm::GlobalVariable *SignatureAccumulator = nullptr;
  llvm::GlobalVariable *FuelRemaining = nullptr;
  llvm::GlobalVariable *CurrentUsage = nullptr;
  llvm::GlobalVariable *TotalUsage = nullptr;
  llvm::GlobalVariable *PeakUsage = nullptr;
  llvm::Function *Commit = nullptr;
};

} // namespace zoq_metering
