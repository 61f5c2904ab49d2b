//===- ProfileCounters.cpp - Where the fuel goes, per line and call -------===//

#include "ProfileCounters.h"

#include <map>
#include <optional>

#include "CostModel.h"
#include "zoq/profile_tables.h"
#include "llvm/IR/Constants.h"
#include "llvm/IR/DebugInfoMetadata.h"
#include "llvm/IR/DerivedTypes.h"
#include "llvm/IR/Function.h"
#include "llvm/IR/GlobalVariable.h"
#include "llvm/IR/IRBuilder.h"
#include "llvm/IR/Instructions.h"
#include "llvm/IR/Module.h"
#include "llvm/Transforms/Utils/BasicBlockUtils.h"
#include "llvm/Transforms/Utils/ModuleUtils.h"

using namespace llvm;

namespace zoq_metering {
namespace {

// Goes into the first field of each record, ahead of the fields that depend on it.
constexpr uint64_t ProfileLayout = ZOQ_PROFILE_LAYOUT;
// The name is a valid C identifier, for which ELF linkers define __start_ and __stop_ symbols. A
// name with a dot in it would get no such bounds.
constexpr char ProfileSection[] = "zoq_profile";

// The innermost source position of an instruction: inside inlined code, the
// line of the inlined function, which is where the work is written.
std::optional<ProfilePlan::Line> lineOf(const Instruction &I) {
  const DebugLoc &Location = I.getDebugLoc();
  if (!Location || Location.getLine() == 0)
    return std::nullopt;
  return ProfilePlan::Line{Location->getFilename(), Location.getLine()};
}

// Null for an indirect call, where the operand is a computed pointer and not a function.
const Function *calledFunction(const CallBase &Call) {
  return dyn_cast<Function>(Call.getCalledOperand()->stripPointerCasts());
}

} // namespace

ProfileCounters::ProfileCounters(Module &M, RuntimeSymbols &Runtime)
    : M(M), Runtime(Runtime), Int64(Type::getInt64Ty(M.getContext())),
      Pointer(PointerType::getUnqual(M.getContext())) {
  LineType = StructType::get(M.getContext(), {Pointer, Int64});
  CallSiteType = StructType::get(M.getContext(), {Pointer, Int64, Pointer});
  // addRecord() fills the fields in exactly this order. Neighbouring fields often share a type, so
  // swapping two of them would still build but give a wrong table.
  RecordType =
      StructType::get(M.getContext(), {Int64, Pointer, Pointer, Int64, Int64,
                                       Pointer, Int64, Pointer, Pointer});
}

// Changes nothing in the function. The plan keeps pointers to its blocks and calls, so these must
// stay alive until instrument() has used the plan.
ProfilePlan ProfileCounters::plan(Function &F, ArrayRef<BlockPlan> Plans,
                                  const InstrumentationSites &Sites) const {
  ProfilePlan Plan;
  const DISubprogram *Subprogram = F.getSubprogram();
  const ProfilePlan::Line Definition =
      Subprogram
          ? ProfilePlan::Line{Subprogram->getFilename(), Subprogram->getLine()}
          : ProfilePlan::Line{"", 0};
  std::map<std::pair<StringRef, uint64_t>, unsigned> LineIndex;
  auto indexOf = [&](const ProfilePlan::Line &Line) {
    // The size is read before the insertion, so a new line gets the index that push_back then
    // gives it. The first line seen gets 0, the next new one 1, and a repeat in a later block
    // returns its old index.
    auto [Entry, Inserted] = LineIndex.try_emplace({Line.File, Line.Number},
                                                   unsigned(Plan.Lines.size()));
    if (Inserted)
      Plan.Lines.push_back(Line);
    return Entry->second;
  };

  for (const BlockPlan &Block : Plans) {
    if (Block.Charge == 0)
      continue;
    // An instruction without a line of its own (a spill, a constant
    // materialised for a PHI) counts for the line before it, or for the
    // block's first line.
    ProfilePlan::Line Current = Definition;
    for (const Instruction &I : *Block.Block)
      if (auto Line = lineOf(I)) {
        Current = *Line;
        break;
      }
    SmallVector<std::pair<unsigned, uint64_t>, 8> Shares;
    for (const Instruction &I : *Block.Block) {
      if (auto Line = lineOf(I))
        Current = *Line;
      // Current has already moved on by here, so an instruction that costs nothing still sets the
      // line for those after it. A line with only such instructions gets no counter.
      const uint64_t Count = instructionCount(I);
      if (Count == 0)
        continue;
      const unsigned Index = indexOf(Current);
      auto *Share =
          find_if(Shares, [&](const auto &S) { return S.first == Index; });
      if (Share == Shares.end())
        Shares.push_back({Index, Count});
      else
        Share->second += Count;
    }
    for (auto [Index, Charge] : Shares)
      Plan.Shares.push_back({Block.Block, Index, Charge});
  }

  for (Instruction *Point : Sites.FlushPoints) {
    auto *Call = dyn_cast<CallBase>(Point);
    if (!Call)
      continue;
    const Function *Callee = calledFunction(*Call);
    // The position in this list picks both the site's counters and its table row. An empty callee
    // name marks an indirect call and becomes a null pointer in the record.
    Plan.CallSites.push_back({Call, lineOf(*Call).value_or(Definition),
                              Callee ? Callee->getName() : StringRef()});
  }
  return Plan;
}

Constant *ProfileCounters::text(StringRef Text) {
  // Holds a reference into the cache, so the assignment below fills the slot and each distinct
  // string gets one global.
  Constant *&Cached = Texts[Text];
  if (!Cached) {
    Constant *Bytes =
        ConstantDataArray::getString(M.getContext(), Text, /*AddNull=*/true);
    auto *Global = new GlobalVariable(M, Bytes->getType(), /*isConstant=*/true,
                                      GlobalValue::PrivateLinkage, Bytes,
                                      "zoq.profile.text");
    Global->setUnnamedAddr(GlobalValue::UnnamedAddr::Global);
    Global->setAlignment(Align(1));
    Cached = Global;
  }
  return Cached;
}

ProfileCounters::CounterArray
ProfileCounters::counters(const ProfilePlan &Plan) {
  // Slot 0 counts entries, then comes one slot per line, then two per call site: returns and fuel.
  // With 3 lines and 2 call sites that is 1 + 3 + 4 = 8 slots, and the second site owns slots 6
  // and 7.
  auto *Type =
      ArrayType::get(Int64, 1 + Plan.Lines.size() + 2 * Plan.CallSites.size());
  auto *Global = new GlobalVariable(
      M, Type, /*isConstant=*/false, GlobalValue::InternalLinkage,
      ConstantAggregateZero::get(Type), "zoq.profile.counters");
  Global->setAlignment(Align(8));
  return {Type, Global};
}

// Plain read-modify-writes: the plug-in runs on one thread at a time.
void ProfileCounters::add(IRBuilderBase &Builder, const CounterArray &Counters,
                          uint64_t Counter, Value *Amount) {
  Value *Address = Builder.CreateConstInBoundsGEP2_64(
      Counters.Type, Counters.Global, 0, Counter);
  Value *Old = Builder.CreateAlignedLoad(Int64, Address, Align(8));
  Builder.CreateAlignedStore(Builder.CreateAdd(Old, Amount), Address, Align(8));
}

// All fuel charged so far, committed or not.
Value *ProfileCounters::fuelCharged(IRBuilderBase &Builder) {
  Value *Pending = Builder.CreateAlignedLoad(
      Int64, Builder.CreateThreadLocalAddress(Runtime.fuelAccumulator()),
      Align(8));
  LoadInst *Remaining =
      Builder.CreateAlignedLoad(Int64, Runtime.fuelRemaining(), Align(8));
  Remaining->setAtomic(AtomicOrdering::Monotonic);
  // Only the difference of two such values means anything, since the starting budget is still in
  // it. With 5 pending and 100 remaining it is -95; after those 5 are committed and 7 more are
  // pending, 7 - 95 = -88, which is 7 more. Wrapping below zero does no harm to the difference.
  return Builder.CreateSub(Pending, Remaining);
}

void ProfileCounters::countEntriesAndLines(Function &F, const ProfilePlan &Plan,
                                           const CounterArray &Counters) {
  IRBuilder<> Entry(&F.getEntryBlock(),
                    F.getEntryBlock().getFirstInsertionPt());
  add(Entry, Counters, 0, ConstantInt::get(Int64, 1));
  for (const ProfilePlan::BlockShare &Share : Plan.Shares) {
    // The whole share is added on entry, past any PHIs, so a call in the block that never returns
    // still leaves the later lines counted.
    IRBuilder<> Builder(Share.Block, Share.Block->getFirstInsertionPt());
    add(Builder, Counters, 1 + Share.LineIndex,
        ConstantInt::get(Int64, Share.Charge));
  }
}

void ProfileCounters::countCallSites(const ProfilePlan &Plan,
                                     const CounterArray &Counters) {
  const uint64_t LineCount = Plan.Lines.size();
  for (uint64_t Site = 0; Site < Plan.CallSites.size(); ++Site) {
    CallBase *Call = Plan.CallSites[Site].Call;
    IRBuilder<> Before(Call);
    // An SSA value of this activation, so recursion cannot overwrite it. The fuel is inclusive:
    // what a nested call burns is added at its own site and again at each measured call around it.
    Value *Start = fuelCharged(Before);
    Instruction *Resume;
    if (auto *Invoke = dyn_cast<InvokeInst>(Call)) {
      BasicBlock *Normal = Invoke->getNormalDest();
      // An invoke ends its block, so the counting goes into the normal destination. If other edges
      // lead there too, the edge (successor 0) is split, or those paths would count this call and
      // use a Start that does not dominate them. A call that unwinds is not counted.
      if (!Normal->getSinglePredecessor())
        Normal = SplitCriticalEdge(Invoke, 0);
      Resume = &*Normal->getFirstInsertionPt();
    } else {
      Resume = Call->getNextNode();
    }
    IRBuilder<> After(Resume);
    const uint64_t Calls = 1 + LineCount + 2 * Site;
    add(After, Counters, Calls, ConstantInt::get(Int64, 1));
    add(After, Counters, Calls + 1, After.CreateSub(fuelCharged(After), Start));
  }
}

Constant *ProfileCounters::table(StructType *Type,
                                 ArrayRef<Constant *> Entries) {
  // An empty table is a null pointer, paired with a count of 0 in the record.
  if (Entries.empty())
    return ConstantPointerNull::get(cast<PointerType>(Pointer));
  auto *Array =
      ConstantArray::get(ArrayType::get(Type, Entries.size()), Entries);
  auto *Global = new GlobalVariable(M, Array->getType(), /*isConstant=*/true,
                                    GlobalValue::PrivateLinkage, Array,
                                    "zoq.profile.table");
  Global->setAlignment(Align(8));
  return Global;
}

void ProfileCounters::addRecord(Function &F, const ProfilePlan &Plan,
                                GlobalVariable *Counters) {
  // Rows keep the plan's order, which ties them to the counters: line row i belongs to slot 1 + i,
  // and call-site row j to the pair starting at 1 + lines + 2 * j.
  SmallVector<Constant *, 16> Lines;
  for (const ProfilePlan::Line &Line : Plan.Lines)
    Lines.push_back(ConstantStruct::get(
        LineType, {text(Line.File), ConstantInt::get(Int64, Line.Number)}));
  SmallVector<Constant *, 16> CallSites;
  for (const ProfilePlan::CallSite &Site : Plan.CallSites)
    CallSites.push_back(ConstantStruct::get(
        CallSiteType,
        {text(Site.Where.File), ConstantInt::get(Int64, Site.Where.Number),
         Site.Callee.empty()
             ? ConstantPointerNull::get(cast<PointerType>(Pointer))
             : text(Site.Callee)}));

  const DISubprogram *Subprogram = F.getSubprogram();
  Constant *Record = ConstantStruct::get(
      RecordType,
      {ConstantInt::get(Int64, ProfileLayout), text(F.getName()),
       text(Subprogram ? Subprogram->getFilename() : ""),
       ConstantInt::get(Int64, Subprogram ? Subprogram->getLine() : 0),
       ConstantInt::get(Int64, Plan.Lines.size()), table(LineType, Lines),
       ConstantInt::get(Int64, Plan.CallSites.size()),
       table(CallSiteType, CallSites), Counters});
  // Records of every unit lie in one section, which the linker joins into
  // one array; nothing refers to them but the section's bounds.
  auto *Global = new GlobalVariable(M, RecordType, /*isConstant=*/false,
                                    GlobalValue::InternalLinkage, Record,
                                    "zoq.profile.record");
  Global->setSection(ProfileSection);
  Global->setAlignment(Align(8));
  // Without this the optimiser would delete the record as an unused internal global, and the
  // counters and tables it points to would lose their last reader.
  appendToCompilerUsed(M, {Global});
}

void ProfileCounters::instrument(Function &F, const ProfilePlan &Plan) {
  // The array comes first because its size follows from the plan and both counting steps and the
  // record refer to it. Each function gets its own array and record, so this must run once per
  // function.
  const CounterArray Counters = counters(Plan);
  countEntriesAndLines(F, Plan, Counters);
  countCallSites(Plan, Counters);
  addRecord(F, Plan, Counters.Global);
}

} // namespace zoq_metering
