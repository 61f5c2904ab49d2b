// Generated instances, as host-side formulas: the challenge library's own
// generator (Challenge::generate_instance), copied out of its buffers.
#pragma once

#include "cnf_formula.h"
#include "satisfiability/records.h"
#include "text_forms.h"

namespace zoq_host {

// A track the generator rejects (say num_variables=0) raises input_error
// carrying the generator's fault message.
cnf_formula generate_formula(const seed_bytes &seed,
                             const zoq_challenges::satisfiability::Track &track);

}  // namespace zoq_host
