// One row of the results file: what one run's isolated solve came to.
//
//   run, track (generated instances only), seed (64 hex digits), status,
//   satisfied (the last save satisfies every clause), saves (how many),
//   fuel_used, runtime_signature (a decimal string), curr_memory_usage,
//   total_memory_usage, max_memory_usage, seconds, error (status error or
//   crashed only)
//
// Counters the host could not read (the solve process died) are null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "library/solve_run.h"
#include "library/text_forms.h"

namespace zoq_evaluation {

nlohmann::ordered_json run_row(std::uint64_t run, const std::optional<std::string> &track,
                               const zoq_host::seed_bytes &seed,
                               const zoq_host::solve_outcome &outcome);

}  // namespace zoq_evaluation
