//===- CostModel.h - Block charges and block constants ----------*- C++ -*-===//
//
// The pure policy of metering: what a block charges and which 64-bit
// constant it mixes into the signature.  Nothing here changes the IR; every
// choice that the metering rules leave open is made here and nowhere else.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>

#include "llvm/ADT/StringRef.h"

namespace llvm {
class BasicBlock;
class Instruction;
} // namespace llvm

namespace zoq_metering {

// The count of one instruction under the cost model.
uint64_t instructionCount(const llvm::Instruction &I);

// The charge of a block: the sum of the counts of its instructions.
uint64_t blockCharge(const llvm::BasicBlock &Block);

// The constant of the block at `BlockIndex` (its position in the function)
// of the function named `FunctionName`: never 0.
uint64_t blockConstant(llvm::StringRef FunctionName, uint64_t BlockIndex);

} // namespace zoq_metering
