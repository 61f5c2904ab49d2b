// Pairs of configurations that differ only in the solver (a plug-in or an
// external solver) or the hyperparameters: their run i has the same seed and instance, so the runs
// pair up.  Three tests: the exact McNemar test on the solved fraction, the
// log-rank test on fuel to solve (unsolved runs censored beyond the common
// budget, the standard test of two run-length distributions with
// censoring), and the sign test on the pairs' fuel to solve, which uses the
// pairing: on a track both sides of a pair solve the same generated
// instance, and instance hardness dominates run length.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "report/results_set.h"
#include "report/run_measure.h"
#include "report/run_statistics.h"

namespace zoq_report {

struct comparison {
    std::size_t first = 0, second = 0;  // configuration indices
    std::vector<std::string> differ_in;
    std::uint64_t paired = 0;  // runs recorded in both
    // Over the paired runs; absent when there are none.
    std::optional<double> first_fraction, second_fraction;
    std::uint64_t only_first = 0, only_second = 0;  // solved by one of them only
    double p_value = 1;                             // McNemar's
    bool significant = false;                       // at the 5 % level
    // Over the paired runs whose fuel is known where they solved.
    std::uint64_t fuel_paired = 0;
    std::optional<log_rank_result> log_rank;
    // A pair goes to the side that solved with less fuel (an unsolved run
    // takes longer than any solved one); ties: equal fuel, or both unsolved.
    std::uint64_t first_faster = 0, second_faster = 0, ties = 0;
    double sign_p_value = 1;
};

inline constexpr const char *comparison_test_name =
    "exact McNemar test (two-sided) on the paired runs";
std::string log_rank_test_name(measure by);
std::string sign_test_name(measure by);

// Every pair of configurations of one instance, seed, fuel and limits
// whose plug-ins, external solvers or hyperparameters differ; run lengths
// in `by`.
std::vector<comparison> compare(const results_set &set, measure by);

}  // namespace zoq_report
