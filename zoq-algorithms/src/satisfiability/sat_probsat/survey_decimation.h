// Survey-propagation-guided decimation: the phase before the walk that
// fixes the variables a random 3-SAT instance near its threshold is most
// sure of, so that the walk only has to finish an easy remainder.
//
// Near the threshold the solutions of a large random instance fall apart
// into many clusters, and a local search spends most of its flips on the
// last few unsatisfied clauses, wandering between them.  Survey propagation
// (Mézard, Parisi and Zecchina 2002; the decimation of Braunstein, Mézard
// and Zecchina 2005) estimates, for every clause and each of its variables,
// the probability `eta` that the clause forces that variable over the
// clusters.  A round of decimation iterates those surveys until they
// settle, fixes the share of free variables with the largest bias to the
// value the bias points to, and propagates the units that fixing leaves.
// Once every survey is small the clusters no longer constrain the
// free variables (the remainder lies far below its own threshold), and the
// walk takes the clauses that are left.
//
// Why this phase: near the threshold every local search in the field
// (probSAT, WalkSAT at its best noise, focused Metropolis search) spends
// hundreds to thousands of flips per variable on a large instance, and a
// hard share of instances far more; decimation reaches the easy remainder
// for the cost of some dozens of sweeps over the clauses, and the walk
// finishes it in a few flips per variable (BENCHMARKS.md has the
// measurements).  Small instances are left to the walk alone: there the
// surveys settle too rarely to pay for the rounds that do not.
//
// The surveys are computed in IEEE double arithmetic with +, -, *, / and
// the exact min, max and absolute value only, without fused operations,
// which give the same bits on every target, so that a seed fixes the same
// variables everywhere.  Every draw (the surveys' starting values, the
// ranking's noise) comes from the generator handed in.
//
// Nearly all of the phase's fuel is in the sweeps: some dozens for the
// first round, a few for each round after it (the surveys carry over from
// round to round), and some more while they vanish.  A sweep computes the
// edges of a clause of two or three free literals as the lanes of one
// vector (survey_sweep.h), each lane the arithmetic of one edge, so that it
// charges less per clause for the same bits.  On a formula of a million
// variables the sweeps wait for memory: each clause reads three products at
// random places, far beyond the caches.  There the sweeps prefetch the
// products of the clause some places ahead, which costs the fuel of its
// addresses and saves much of the time (BENCHMARKS.md); smaller formulas,
// whose budgets are fuel, go without.
//
// The tolerance a round settles to is loose: no survey moved by more than
// 0.045 in the last sweep.  A loose tolerance makes a first decimation
// cheaper, about half the sweeps of 0.01, and fails a few more of them
// near the threshold; those are retried with backtracking, which rescues
// most, so that more runs end within a budget than with a tight one
// (BENCHMARKS.md has the measurements).  Before the retries backtracked,
// the same loosening lost runs, as did the other cuts tried then and kept
// out: fixing besides every variable whose bias passes a threshold, a
// larger share per round, a test of the surveys' mean change, or ending
// before the surveys vanish.
//
// Decimation is done once every survey is below 0.1, not near 0: over the
// last rounds the largest survey falls from near 1 to near 0 within a round
// or two, as the remainder drops below its own threshold, and a round that
// fixes the variables of the faint biases left then, on a large formula,
// meets a contradiction often enough to cost a retry of the whole
// decimation.  The walk takes such a remainder as easily (BENCHMARKS.md).
//
// Decimation can fail: the surveys may not settle within the sweep limit,
// or propagation may meet a clause with all of its literals false; and a
// decimation that ended well may still have fixed a value no solution
// shares, which the walk on the remainder finds out by not finishing.  The
// caller then decimates again, with noise in the ranking, and walks the
// whole formula once every attempt has failed.
//
// The decimation's parts, the survey messages, ranking and fixing, and unit
// propagation, are listed in survey_state.h; remainder.h cuts the formula
// down to what the walk takes.
#pragma once

#include <cstdint>

#include "containers/vec.h"
#include "rng/chacha12_rng.h"
#include "zoq/plugin_abi.h"

namespace zoq_algorithms::satisfiability::sat_probsat {

struct decimation_settings {
    // The share of the free variables that a round fixes (at least one).
    double fraction = 0.02;
    // The surveys have settled when no survey moved by more than this in a
    // sweep over the live clauses.
    double tolerance = 0.045;
    // A round that has not settled after this many sweeps fails: a round
    // that settles at all does so in a few dozen, and the sweeps of a round
    // that will not are lost.
    std::uint32_t sweeps_per_round = 100;
    // Decimation is done when every survey is below this (above).
    double trivial_survey = 0.1;
    // Each variable's bias is ranked scaled by (1 + rank_noise * u), u
    // drawn uniform in [0, 1).  The surveys of a round settle to the same
    // fixed point from almost any start, so a retry that ranks as the
    // first attempt did mostly fixes the same variables and fails the same
    // way; a little noise changes which variables near the cut are fixed.
    // 0 ranks by the bias alone and draws nothing.
    double rank_noise = 0.0;
    // The rate of unfixing steps (backtracking.h): r / (1 + r) of the steps
    // unfix the decisions the surveys have become least sure of (none while
    // nothing is decided), as many as a fixing step would fix.  0 never
    // unfixes and draws nothing.
    double backtrack = 0.0;
    // With backtracking, a decimation whose surveys are not trivial after
    // this many steps fails: steps that unfix may undo what the fixing ones
    // do for a long while on a formula with no settled way forward.
    std::uint64_t backtrack_step_limit = 2'500;
    // Whether the sweeps prefetch the products a clause ahead reads
    // (survey_sweep.h): fuel for time, worth it where they exceed the caches.
    bool prefetch = false;
};

enum class decimation_end : std::uint8_t {
    trivial,        // every survey is small: the remainder is for the walk
    contradiction,  // propagation falsified a clause
    unsettled,      // a round's surveys did not settle
    step_limit,     // backtracking went on for the step limit
    not_applicable  // the input is outside what decimation takes
};

// A variable's value in `values` while decimation has not fixed it.
inline constexpr std::uint8_t free_value = 2;

struct decimation_outcome {
    decimation_end end = decimation_end::not_applicable;
    // Per variable of the challenge: 0 or 1 where fixed, free_value where not.
    zoq::vec<std::uint8_t> values;
    // Steps (fixing and unfixing ones), sweeps, and the decisions unfixed.
    std::uint64_t rounds = 0;
    std::uint64_t sweeps = 0;
    std::uint64_t unfixed = 0;
};

// Decimates `challenge` until every survey is small, or fails.  Inputs with a
// literal of 0 or out of range, inputs with a clause of more than 255
// distinct literals, and inputs too large for 32-bit indices, are left
// alone (`not_applicable`).
decimation_outcome decimate(const zoq_challenge &challenge, const decimation_settings &settings,
                            zoq::rng::chacha12_rng &rng);

}  // namespace zoq_algorithms::satisfiability::sat_probsat
