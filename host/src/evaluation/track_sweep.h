// An evaluation's track, with at most one of its values written as a range:
//
//   num_variables=200,clause_ratio_permille=4200            one track
//   num_variables=200,clause_ratio_permille=3800:4400:100   3800, 3900, ..., 4400
//
// A range is FIRST:LAST:STEP with FIRST <= LAST and STEP >= 1; it runs
// FIRST, FIRST + STEP, ... up to LAST (LAST itself only when the steps land
// on it).  Each value is one configuration of the evaluation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "satisfiability/records.h"

namespace zoq_evaluation {

struct track_sweep {
    // The tracks in order, one for each value of the range (or just one).
    std::vector<zoq_challenges::satisfiability::Track> tracks;
    // The key written as a range, if one is.
    std::optional<std::string> swept_key;
    // The canonical text: num_variables first, the range as FIRST:LAST:STEP.
    std::string text;
};

// Sweeps longer than this are refused: every value multiplies the runs.
inline constexpr std::uint64_t max_sweep_values = 1000;

// Raises zoq_host::input_error naming the malformed part.
track_sweep parse_track_sweep(const std::string &text);

// The swept key's value in `track`.
std::uint64_t swept_value(const zoq_challenges::satisfiability::Track &track,
                          const std::string &key);

}  // namespace zoq_evaluation
