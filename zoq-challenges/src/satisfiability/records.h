// The satisfiability challenge's records.
//
// Challenge and Solution have exactly the in-memory form that host and
// plug-in share (zoq_challenge, zoq_solution): a vec is a list header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "containers/vec.h"
#include "zoq/plugin_abi.h"

namespace zoq_challenges::satisfiability {

using Clause = zoq::vec<std::int32_t>;

// Parameters of a generated instance.
struct Track {
    std::uint64_t num_variables = 0;
    std::uint32_t clause_ratio_permille = 0;  // clauses per 1000 variables
};

struct Challenge {
    zoq::vec<Clause> clauses;
    std::uint8_t seed[32] = {};
    std::uint64_t num_variables = 0;

    // A random 3-SAT instance, a pure function of the seed and the track.
    static Challenge generate_instance(const std::uint8_t (&seed)[32], const Track &track);

    const zoq_challenge *as_abi() const noexcept {
        return reinterpret_cast<const zoq_challenge *>(this);
    }
};

struct Solution {
    zoq::vec<std::uint8_t> variables;  // entry i: variable i + 1, 0 or 1

    const zoq_solution *as_abi() const noexcept {
        return reinterpret_cast<const zoq_solution *>(this);
    }
};

// Declared by the challenge module; this plug-in never builds or reads one.
struct SolutionData {
    std::uint64_t num_variables = 0;
    std::uint64_t num_clauses = 0;
};

static_assert(sizeof(Challenge) == sizeof(zoq_challenge));
static_assert(offsetof(Challenge, clauses) == offsetof(zoq_challenge, clauses));
static_assert(offsetof(Challenge, seed) == offsetof(zoq_challenge, seed));
static_assert(offsetof(Challenge, num_variables) == offsetof(zoq_challenge, num_variables));
static_assert(sizeof(Solution) == sizeof(zoq_solution));

}  // namespace zoq_challenges::satisfiability
