#include "library/instance_generation.h"

#include <malloc.h>

#include "fault.h"
#include "library/input_error.h"

namespace zoq_host {

namespace {

// What one generated clause takes: its three literals and its list header
// in the generator's Challenge, and the same again in the host's copy.
constexpr double bytes_per_clause = 2 * (3 * sizeof(std::int32_t) + 24);

// num_variables=0 and the memory estimate, in the host's own words.
void check_size(const zoq_challenges::satisfiability::Track &track, std::uint64_t memory_limit) {
    if (track.num_variables == 0)
        throw input_error("cannot generate an instance for the track '" + track_text(track) +
                          "': num_variables must be at least 1");
    const double clauses = static_cast<double>(track.num_variables) *
                           static_cast<double>(track.clause_ratio_permille) / 1000.0;
    if (clauses * bytes_per_clause > static_cast<double>(memory_limit))
        throw generation_memory_error("cannot generate an instance for the track '" +
                                      track_text(track) + "': its " +
                                      std::to_string(static_cast<std::uint64_t>(clauses)) +
                                      " clauses would take more than the memory limit of " +
                                      std::to_string(memory_limit) + " bytes");
}

cnf_formula generated(const seed_bytes &seed, const zoq_challenges::satisfiability::Track &track) {
    using zoq_challenges::satisfiability::Challenge;
    const std::uint8_t(&raw_seed)[32] = *reinterpret_cast<const std::uint8_t(*)[32]>(seed.data());
    try {
        const Challenge challenge = Challenge::generate_instance(raw_seed, track);
        cnf_formula formula;
        formula.num_variables = challenge.num_variables;
        // Exactly, so that no array grows (and is held twice) beside the
        // generator's own copy.
        std::uint64_t literals = 0;
        for (const auto &clause : challenge.clauses) literals += clause.size();
        formula.reserve(challenge.clauses.size(), literals);
        for (const auto &clause : challenge.clauses)
            formula.add_clause(std::span<const std::int32_t>(clause.begin(), clause.end()));
        return formula;
    } catch (const zoq::fault &fault) {
        throw input_error("cannot generate an instance for the track '" + track_text(track) +
                          "': " + fault.what());
    }
}

}  // namespace

cnf_formula generate_formula(const seed_bytes &seed,
                             const zoq_challenges::satisfiability::Track &track,
                             std::uint64_t memory_limit) {
    check_size(track, memory_limit);
    cnf_formula formula = generated(seed, track);
    // The generator's many small blocks are free now, but the allocator
    // keeps their pages: they go back to the system, so that neither this
    // process nor a solve process forked from it holds them.
    malloc_trim(0);
    return formula;
}

void check_track(const seed_bytes &seed, const zoq_challenges::satisfiability::Track &track,
                 std::uint64_t memory_limit) {
    check_size(track, memory_limit);
    // The generator's own range checks see the variable count; without
    // clauses they cost nothing.
    generated(seed, {track.num_variables, 0});
}

}  // namespace zoq_host
