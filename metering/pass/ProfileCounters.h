//===- ProfileCounters.h - Where the fuel goes, per line and call -*- C++
//-*-===//
//
// The profiling build's extra instrumentation (include/zoq/profile_tables.h
// gives the records it emits).  Planned from the blocks' charges before the
// metering changes the function, placed after it:
//
//  * each charged block adds its charge, split by the source lines of its
//    instructions, to the function's line counters;
//  * the entry block counts the function's entries;
//  * each call site counts its calls and adds the fuel charged while the
//    call ran: the difference of (fuel accumulator - __fuel_remaining) after
//    and before it.  That value only grows by charges, commits leave it
//    unchanged, and before a call the metering has flushed everything
//    pending, so the difference is exactly what the callee charged.
//
// None of it changes a charge, a constant or a commit: the profiling build
// charges every solve exactly as the product does.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>
#include <utility>

#include "FunctionInstrumenter.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringMap.h"

namespace llvm {
class ArrayType;
class Constant;
class GlobalVariable;
class IRBuilderBase;
class StructType;
class Value;
} // namespace llvm

namespace zoq_metering {

// A function's profile, planned before the metering inserts anything.
struct ProfilePlan {
  struct Line {
    llvm::StringRef File;
    uint64_t Number;
  };
  struct BlockShare {
    llvm::BasicBlock *Block;
    unsigned LineIndex;
    uint64_t Charge;
  };
  struct CallSite {
    llvm::CallBase *Call;
    Line Where;
    llvm::StringRef Callee; // empty for an indirect call
  };
  llvm::SmallVector<Line, 16> Lines;
  llvm::SmallVector<BlockShare, 32> Shares;
  llvm::SmallVector<CallSite, 16> CallSites;
};

class ProfileCounters {
public:
  ProfileCounters(llvm::Module &M, RuntimeSymbols &Runtime);

  ProfilePlan plan(llvm::Function &F, llvm::ArrayRef<BlockPlan> Plans,
                   const InstrumentationSites &Sites) const;
  // Adds the counters and the function's record.
  void instrument(llvm::Function &F, const ProfilePlan &Plan);

private:
  // A function's counters: its entries, one per line of its plan, and two
  // per call site (the calls, and the fuel charged while they ran).
  struct CounterArray {
    llvm::ArrayType *Type;
    llvm::GlobalVariable *Global;
  };
  CounterArray counters(const ProfilePlan &Plan);
  void add(llvm::IRBuilderBase &Builder, const CounterArray &Counters,
           uint64_t Counter, llvm::Value *Amount);
  llvm::Value *fuelCharged(llvm::IRBuilderBase &Builder);
  void countEntriesAndLines(llvm::Function &F, const ProfilePlan &Plan,
                            const CounterArray &Counters);
  void countCallSites(const ProfilePlan &Plan, const CounterArray &Counters);
  // The function's record in the profile section, with its tables.
  void addRecord(llvm::Function &F, const ProfilePlan &Plan,
                 llvm::GlobalVariable *Counters);
  llvm::Constant *table(llvm::StructType *Type,
                        llvm::ArrayRef<llvm::Constant *> Entries);
  llvm::Constant *text(llvm::StringRef Text);

  llvm::Module &M;
  RuntimeSymbols &Runtime;
  llvm::Type *Int64;
  llvm::Type *Pointer;
  llvm::StructType *LineType;
  llvm::StructType *CallSiteType;
  llvm::StructType *RecordType;
  llvm::StringMap<llvm::Constant *> Texts;
};

} // namespace zoq_metering
