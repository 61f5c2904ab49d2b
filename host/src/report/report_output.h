// `zoq report`'s two forms: tables for people, one JSON object for programs
// ({"configurations", "instance_sets", "comparisons", "sweeps"}).
#pragma once

#include <string>
#include <vector>

#include "report/competition_scores.h"
#include "report/configuration_comparison.h"
#include "report/configuration_summary.h"
#include "report/results_set.h"

namespace zoq_report {

// Everything a report says, computed once.
struct report_contents {
    const results_set &set;
    measure by = measure::fuel;
    std::vector<configuration_summary> summaries;
    std::vector<instance_pool> pools;
    std::vector<comparison> comparisons;
    // Per comparison, Holm-adjusted within its family: the pairs of
    // configurations on one instance each, which the summary lists, and
    // the pairs of instances of two instance sets, which --details lists
    // (the summary compares instance sets pooled).
    std::vector<adjusted_comparison> adjusted;
    std::vector<bool> in_summary;
    std::vector<std::size_t> pool_of;  // per configuration
    std::vector<score_line> scores;    // ranked
    std::vector<pooled_comparison> pooled_comparisons;
};

report_contents contents_of(const results_set &set, measure by);

// The summary (one ranked line per configuration over its instances, and
// the pairwise tests), then with `details` a section per configuration,
// instance set, comparison and range.
std::string text_report(const report_contents &contents, bool details);

std::string json_report(const report_contents &contents);

}  // namespace zoq_report
