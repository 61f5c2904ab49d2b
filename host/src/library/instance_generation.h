// Generated instances, as host-side formulas: the challenge library's own
// generator (Challenge::generate_instance), copied out of its buffers.
#pragma once

#include <cstdint>

#include "library/cnf_formula.h"
#include "library/input_error.h"
#include "library/text_forms.h"
#include "satisfiability/records.h"

namespace zoq_host {

// A track whose instance would take more than the memory limit: an
// input_error, which a command that reports outcomes may report as its
// memory_limit status instead.
class generation_memory_error : public input_error {
public:
    using input_error::input_error;
};

// A track the generator rejects raises input_error: num_variables=0 in the
// host's own words, anything else with the generator's fault message.  A
// track whose instance would take more than `memory_limit` bytes (the
// generator's buffers and the copy, three literals a clause) raises
// generation_memory_error.
cnf_formula generate_formula(const seed_bytes &seed,
                             const zoq_challenges::satisfiability::Track &track,
                             std::uint64_t memory_limit = UINT64_MAX);

// The checks of generate_formula that need no instance: the same
// input_error for the whole track, generating nothing unless the
// generator itself must judge it (a cheap instance without clauses).
void check_track(const seed_bytes &seed, const zoq_challenges::satisfiability::Track &track,
                 std::uint64_t memory_limit);

}  // namespace zoq_host
