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
// The profiling build adds the option `profile` (`zoq-metering<profile>`
// in opt, `-mllvm -zoq-metering-profile` in clang): counters of fuel per
// function, source line and call site, which change no charge
// (ProfileCounters.h).
//
// The pass is made of:
//   CostModel              block charges and block constants (pure policy);
//   ModuleRules            what a module must be, and the facts metering
//                          breaks;
//   RuntimeSymbols         the runtime's symbols, declared on first use;
//   AllocationEntryPoints  the calls that are accounted;
//   FunctionInstrumenter   plan, direct updates, register placement;
//   PendingFolder          the fixed-point folding of the pending values;
//   ProfileCounters        the profiling build's counters, per line and call.
//
//===----------------------------------------------------------------------===//

#include <optional>

#include "FunctionInstrumenter.h"
#include "MeteringNames.h"
#include "ModuleRules.h"
#include "ProfileCounters.h"
#include "RuntimeSymbols.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/Statistic.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/ADT/Twine.h"
#include "llvm/Config/abi-breaking.h"
#include "llvm/Config/llvm-config.h"
#include "llvm/IR/Module.h"
#include "llvm/IR/PassManager.h"
#include "llvm/Passes/PassBuilder.h"
#include "llvm/Passes/PassPlugin.h"
#include "llvm/Support/CommandLine.h"
#include "llvm/Support/raw_ostream.h"

using namespace llvm;
using namespace zoq_metering;

namespace {

// The profiling build: clang -mllvm -zoq-metering-profile (the pass runs
// inside clang's pipeline, where only such an option reaches it).
cl::opt<bool> ProfileOption(
    "zoq-metering-profile", cl::init(false),
    cl::desc("Also count fuel per function, source line and call site "
             "(include/zoq/profile_tables.h)"));

struct MeteringOptions {
  // The reference form: every block updates the thread-locals itself.
  bool DirectUpdates = false;
  // The profiling build's counters (ProfileCounters.h).
  bool Profile = false;
};

// "zoq-metering", or "zoq-metering<OPTION;...>" with the options
// direct-updates and profile.
std::optional<MeteringOptions> parsePipelineName(StringRef Name) {
  if (!Name.consume_front(PassName))
    return std::nullopt;
  MeteringOptions Options;
  if (Name.empty())
    return Options;
  if (!Name.consume_front("<") || !Name.consume_back(">"))
    return std::nullopt;
  SmallVector<StringRef, 2> Words;
  Name.split(Words, ';');
  for (StringRef Word : Words) {
    if (Word == "direct-updates")
      Options.DirectUpdates = true;
    else if (Word == "profile")
      Options.Profile = true;
    else
      return std::nullopt;
  }
  return Options;
}

struct MeteringPass : PassInfoMixin<MeteringPass> {
  explicit MeteringPass(MeteringOptions Options) : Options(Options) {}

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
    std::optional<ProfileCounters> Profile;
    if (Options.Profile)
      Profile.emplace(M, Runtime);
    for (Function *F : Functions)
      FunctionInstrumenter(*F, Runtime, Options.DirectUpdates,
                           Profile ? &*Profile : nullptr)
          .run();
    M.getOrInsertNamedMetadata(MeteredMarker);
    printStatisticsOfReleaseLLVM();
    return PreservedAnalyses::none();
  }

  // The pass's counters (FunctionInstrumenter.cpp) are kept whatever LLVM's
  // own build, but a release build of LLVM compiles its statistics report
  // out: at exit `-stats` prints only a note.  There the pass prints the
  // counters itself, once it has instrumented the module; an LLVM with
  // assertions prints them at exit with its own.
  static void printStatisticsOfReleaseLLVM() {
#if !LLVM_ENABLE_ABI_BREAKING_CHECKS
    if (AreStatisticsEnabled())
      PrintStatistics(errs());
#endif
  }

  // Metering is part of the program's meaning: it must also run at -O0
  // and on optnone functions.
  static bool isRequired() { return true; }

  MeteringOptions Options;
};

} // namespace

extern "C" LLVM_ATTRIBUTE_WEAK
    __attribute__((visibility("default"))) PassPluginLibraryInfo
    llvmGetPassPluginInfo() {
  return {LLVM_PLUGIN_API_VERSION, PassName, LLVM_VERSION_STRING,
          [](PassBuilder &Builder) {
            // Last in every optimisation pipeline, -O0 included, so the pass
            // sees the IR that goes to code generation.
            Builder.registerOptimizerLastEPCallback(
                [](ModulePassManager &Passes, OptimizationLevel) {
                  MeteringOptions Options;
                  Options.Profile = ProfileOption;
                  Passes.addPass(MeteringPass(Options));
                });
            // `opt -passes=zoq-metering`, for the pass's own tests;
            // `zoq-metering<direct-updates>`, the reference form that every
            // block updates the thread-locals itself; `<profile>` adds the
            // profiling build's counters.
            Builder.registerPipelineParsingCallback(
                [](StringRef Name, ModulePassManager &Passes,
                   ArrayRef<PassBuilder::PipelineElement>) {
                  const std::optional<MeteringOptions> Options =
                      parsePipelineName(Name);
                  if (Options)
                    Passes.addPass(MeteringPass(*Options));
                  return Options.has_value();
                });
          }};
}
