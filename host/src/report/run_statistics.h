// The statistics `zoq report` prints.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace zoq_report {

struct interval {
    double low = 0, high = 1;
};

// The 95 % Wilson score interval of a proportion of `successes` in
// `trials`: unlike the normal approximation it stays inside [0, 1] and
// keeps its coverage at 0 and all successes.  No trials: [0, 1].
interval wilson_interval(std::uint64_t successes, std::uint64_t trials);

// The nearest-rank percentile of sorted values: the smallest value with at
// least `fraction` of the values at or below it (fraction in (0, 1]); so
// the median of an even count is the lower middle value, and every
// percentile is a value that occurred.
template <typename Number>
Number nearest_rank(const std::vector<Number> &sorted, double fraction);

// The index of nearest_rank's value among `count` sorted values (count > 0).
std::uint64_t nearest_rank_position(std::uint64_t count, double fraction);

// The exact two-sided McNemar test of paired outcomes: of the pairs whose
// outcomes differ, `only_first` went the first way and `only_second` the
// second.  Under equal chances each such pair is a fair coin, so the
// p-value is min(1, 2 P(X <= min(b, c))) for X ~ Binomial(b + c, 1/2).
double mcnemar_exact_p(std::uint64_t only_first, std::uint64_t only_second);

// The log-rank test of two samples of run lengths in which an unsolved run
// is censored beyond every solved one (the same budget ends both samples):
// at each length where some run solved, the solves of the first sample are
// set against what the runs still unsolved in both would give under one
// distribution.  The statistic is chi-square with one degree of freedom;
// absent when no run of either sample solved.
struct log_rank_result {
    double observed_first = 0, expected_first = 0;
    double chi_square = 0, p_value = 1;
};
std::optional<log_rank_result> log_rank_test(std::vector<double> first_solved,
                                             std::uint64_t first_unsolved,
                                             std::vector<double> second_solved,
                                             std::uint64_t second_unsolved);

// Holm's step-down adjustment of a family of p-values for multiple
// comparisons: sorted ascending, the i-th (from 0) of m becomes
// max over j <= i of min(1, (m - j) p_j), in the given order.  It keeps the
// chance of any false rejection in the family at or below the level, for
// any dependence between the tests.
std::vector<double> holm_adjusted(const std::vector<double> &p_values);

// The Wilcoxon signed-rank test of paired differences (two-sided).  Zero
// differences are dropped (Wilcoxon's convention), the rest ranked by
// absolute value with average ranks for ties; an infinite difference (one
// side censored) ranks above every finite one.  With at most
// `wilcoxon_exact_limit` nonzero differences the p-value is exact: the
// permutation distribution of the signs given these ranks (exact with ties
// too), counted on doubled ranks; beyond, the normal approximation with
// the tie-corrected variance and a continuity correction of 1/2.
inline constexpr std::size_t wilcoxon_exact_limit = 50;
struct wilcoxon_result {
    std::uint64_t nonzero = 0, zeros = 0;
    double positive_rank_sum = 0, negative_rank_sum = 0;  // W+ and W-
    double p_value = 1;
    bool exact = true;
};
wilcoxon_result wilcoxon_signed_rank(const std::vector<double> &differences);

extern template std::int64_t nearest_rank(const std::vector<std::int64_t> &, double);
extern template double nearest_rank(const std::vector<double> &, double);

}  // namespace zoq_report
