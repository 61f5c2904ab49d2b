// The seed of each run of an evaluation, derived from the evaluation's base
// seed and the run's index.
//
//   o0..o3   = the first four 64-bit words (little-endian) of the ChaCha12
//              keystream keyed by the base seed (counter 0, nonce 0), the
//              same stream the instance generator starts from;
//   word j   = mix(o_j + (i + 1) * 0x9e3779b97f4a7c15)   (mod 2^64)
//   seed i   = word 0, word 1, word 2, word 3, each little-endian
//
// where mix is SplitMix64's output function (z ^= z >> 30;
// z *= 0xbf58476d1ce4e5b9; z ^= z >> 27; z *= 0x94d049bb133111eb;
// z ^= z >> 31).  mix is a bijection and the odd step makes i -> word 0
// one-to-one, so the runs' seeds differ in bytes 0-7, which are the bytes
// the solver seeds its own generator from: no two runs of one evaluation
// repeat a search, even on one file.  Every byte of the base seed moves
// every o_j, so evaluations with different base seeds draw unrelated runs.
//
// A run is reproduced by `zoq solve` with the same track (or file) and
// --seed set to the run's seed, which every row of the results records.
#pragma once

#include <cstdint>

#include "library/text_forms.h"

namespace zoq_evaluation {

// Names the derivation in the results file, so that a later change of it
// cannot be mistaken for the same configuration.
inline constexpr const char *seed_derivation_name = "chacha12-splitmix64";

zoq_host::seed_bytes run_seed(const zoq_host::seed_bytes &base_seed, std::uint64_t run);

}  // namespace zoq_evaluation
