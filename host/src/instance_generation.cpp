/*
 * Runs the challenge library's generator for a seed and a track, then copies the clauses into a
 * host-side formula that outlives the generated challenge. A generator fault leaves as an
 * input_error.
 */
#include "instance_generation.h"

#include "fault.h"
#include "input_error.h"

namespace zoq_host {

cnf_formula generate_formula(const seed_bytes &seed,
                             const zoq_challenges::satisfiability::Track &track) {
    using zoq_challenges::satisfiability::Challenge;
    const std::uint8_t(&raw_seed)[32] = *reinterpret_cast<const std::uint8_t(*)[32]>(seed.data());
    try {
        const Challenge challenge = Challenge::generate_instance(raw_seed, track);
        cnf_formula formula;
        formula.num_variables = challenge.num_variables;
        formula.clauses.reserve(challenge.clauses.size());
        for (const auto &clause : challenge.clauses)
            formula.clauses.emplace_back(clause.begin(), clause.end());
        return formula;
    } catch (const zoq::fault &fault) {
        // The message carries the track's text as well as the fault's own, so the user sees which
        // input was rejected.
        throw input_error("cannot generate an instance for the track '" + track_text(track) +
                          "': " + fault.what());
    }
}

}  // namespace zoq_host
