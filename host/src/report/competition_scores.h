// The measures of solver competitions, per configuration over its
// instances (an instance set pooled, or one track): the solved count with
// its Wilson interval, the median run length, PAR-2 and PAR-10 (the mean
// run length to decide, an undecided run counting 2 or 10 times the
// budget), a ranking by PAR-2, and the paired comparisons of two
// configurations with p-values adjusted for multiple comparisons (Holm).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "report/configuration_comparison.h"
#include "report/configuration_summary.h"
#include "report/run_measure.h"
#include "report/run_statistics.h"

namespace zoq_report {

struct score_line {
    std::size_t pool = 0;  // index into the report's pools
    std::uint64_t runs = 0, solved = 0, decided = 0;
    std::optional<interval> solved_interval;
    // Of the length to decide, nearest rank over all runs, an undecided run
    // above every decided one; absent where censored or no run is recorded.
    std::optional<double> median;
    std::optional<double> cap;          // the budget or time limit in the measure
    std::optional<double> par2, par10;  // absent without a cap or a run
    std::size_t rank = 0;               // 1 first
    // Statuses that are neither a solve nor a limit reached: wrong
    // answers, crashes, errors, gave up.
    std::map<std::string, std::uint64_t> failures;
};

// One line per pool, ranked: by PAR-2 (lower first), then the solved
// count, then the median (lower first, censored last); a line without
// PAR-2 after those with.
std::vector<score_line> score_lines(const results_set &set, const std::vector<instance_pool> &pools,
                                    measure by);

// Two pools of configurations over the same instances (at least two):
// the per-instance medians of the length to decide paired.  An instance is
// decided by a side when its median run is (half of its runs or more find
// a model or prove the formula unsatisfiable).
struct pooled_comparison {
    std::size_t first = 0, second = 0;  // pool indices
    std::uint64_t instances = 0;
    std::uint64_t only_first = 0, only_second = 0;  // instances decided by one side only
    wilcoxon_result wilcoxon;                       // on first - second
    double adjusted_p = 1;                          // Holm, over the report's pooled pairs
};

inline constexpr const char *wilcoxon_test_name =
    "Wilcoxon signed-rank test (two-sided) on the per-instance medians";

std::vector<pooled_comparison> compare_pools(const results_set &set,
                                             const std::vector<instance_pool> &pools, measure by);

// The Holm-adjusted p-values of the report's run-by-run comparisons, per
// test (McNemar, log-rank, sign), in the order of `pairs`.
struct adjusted_comparison {
    double mcnemar = 1, log_rank = 1, sign = 1;
};
std::vector<adjusted_comparison> holm_adjusted(const std::vector<comparison> &pairs);

}  // namespace zoq_report
