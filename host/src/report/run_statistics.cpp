/*
 * Turns counts and samples of runs into an interval, percentiles and p-values. The functions keep
 * no state between calls, so a caller may use them in any order. The log-rank and Wilcoxon tests
 * sort copies, and Holm's adjustment sorts an index list, so the caller's data keeps its order;
 * the percentile lookup expects its input sorted already. Data that cannot tell two sides apart
 * gives a p-value of 1 or no result rather than a division by zero.
 */
#include "report/run_statistics.h"

#include <algorithm>
#include <cmath>

namespace zoq_report {
namespace {

// The standard normal quantile of 0.975.
constexpr double z_95 = 1.959963984540054;

// The natural logarithm of n over k, from lgamma(m + 1) = ln m!. It needs k <= n, since n - k is
// unsigned and would wrap.
double log_binomial(std::uint64_t n, std::uint64_t k) {
    return std::lgamma(static_cast<double>(n) + 1) - std::lgamma(static_cast<double>(k) + 1) -
           std::lgamma(static_cast<double>(n - k) + 1);
}

}  // namespace

interval wilson_interval(std::uint64_t successes, std::uint64_t trials) {
    if (trials == 0) return {0, 1};
    const double n = static_cast<double>(trials);
    const double p = static_cast<double>(successes) / n;
    const double z2 = z_95 * z_95;
    const double scale = 1 + z2 / n;
    const double centre = (p + z2 / (2 * n)) / scale;
    const double half = z_95 * std::sqrt(p * (1 - p) / n + z2 / (4 * n * n)) / scale;
    // For 0 successes in 10 trials centre and half are both about 0.139, which gives [0, 0.278].
    // The clamps take off rounding that would carry a bound just past 0 or 1.
    return {std::max(0.0, centre - half), std::min(1.0, centre + half)};
}

std::uint64_t nearest_rank_position(std::uint64_t count, double fraction) {
    const double rank = std::ceil(fraction * static_cast<double>(count));
    // Ranks count from 1 and indexes from 0: fraction 0.5 of 4 values is rank 2, index 1. A
    // fraction of 0 would give rank 0, which is held at the first value.
    const std::uint64_t index = rank < 1 ? 0 : static_cast<std::uint64_t>(rank) - 1;
    return std::min(index, count - 1);
}

template <typename Number>
Number nearest_rank(const std::vector<Number> &sorted, double fraction) {
    return sorted[nearest_rank_position(sorted.size(), fraction)];
}

// The template's body is visible only here, so each element type in use needs an instantiation
// here and its extern declaration in the header.
template std::int64_t nearest_rank(const std::vector<std::int64_t> &, double);
template double nearest_rank(const std::vector<double> &, double);

double mcnemar_exact_p(std::uint64_t only_first, std::uint64_t only_second) {
    const std::uint64_t n = only_first + only_second;
    const std::uint64_t smaller = std::min(only_first, only_second);
    if (n == 0) return 1;
    // Sum the binomial tail in log space: the terms underflow a double long
    // before n reaches the runs an evaluation holds.
    const double log_half_power = -static_cast<double>(n) * std::log(2.0);
    double largest = -INFINITY;
    std::vector<double> terms;
    terms.reserve(smaller + 1);
    for (std::uint64_t k = 0; k <= smaller; ++k) {
        terms.push_back(log_binomial(n, k) + log_half_power);
        largest = std::max(largest, terms.back());
    }
    double sum = 0;
    // Dividing by the largest term makes that term exactly 1, so the sum is at least 1 and its
    // logarithm finite however small the true terms are.
    for (double term : terms) sum += std::exp(term - largest);
    // With 1 and 5 the tail is (1 + 6) / 64 and p = 0.21875. With 3 and 3 the doubled tail is 84 /
    // 64, as both tails count the middle term, hence the cap at 1.
    return std::min(1.0, 2 * std::exp(largest + std::log(sum)));
}

std::optional<log_rank_result> log_rank_test(std::vector<double> first_solved,
                                             std::uint64_t first_unsolved,
                                             std::vector<double> second_solved,
                                             std::uint64_t second_unsolved) {
    std::sort(first_solved.begin(), first_solved.end());
    std::sort(second_solved.begin(), second_solved.end());
    // Unsolved runs are part of the starting count and are not subtracted later, so they stay at
    // risk at every length.
    double at_risk_first = static_cast<double>(first_solved.size() + first_unsolved);
    double at_risk_second = static_cast<double>(second_solved.size() + second_unsolved);
    log_rank_result made;
    double variance = 0;
    std::size_t i = 0, j = 0;
    while (i < first_solved.size() || j < second_solved.size()) {
        const double length = std::min(i < first_solved.size() ? first_solved[i] : INFINITY,
                                       j < second_solved.size() ? second_solved[j] : INFINITY);
        double solved_first = 0, solved_second = 0;
        // Exact comparison is right here, because length was copied from one of the two lists.
        // Taking all ties at once makes each distinct length a single event and moves at least one
        // index forward.
        for (; i < first_solved.size() && first_solved[i] == length; ++i) ++solved_first;
        for (; j < second_solved.size() && second_solved[j] == length; ++j) ++solved_second;
        const double solved = solved_first + solved_second;
        const double at_risk = at_risk_first + at_risk_second;
        made.observed_first += solved_first;
        made.expected_first += solved * at_risk_first / at_risk;
        // With one run left the last factor would be 0 / 0; such a length adds no variance.
        if (at_risk > 1)
            variance += solved * (at_risk_first / at_risk) * (at_risk_second / at_risk) *
                        (at_risk - solved) / (at_risk - 1);
        // Runs solved at this length were still at risk at it, so they leave only after the
        // expected count and variance are taken.
        at_risk_first -= solved_first;
        at_risk_second -= solved_second;
    }
    // The variance is also 0 when one sample is empty or when all runs solved at the same length;
    // neither case can separate the samples.
    if (!(variance > 0)) return std::nullopt;
    const double difference = made.observed_first - made.expected_first;
    made.chi_square = difference * difference / variance;
    // A chi-square with one degree of freedom is a squared standard normal, so its upper tail is
    // this erfc; 3.84 gives about 0.05.
    made.p_value = std::erfc(std::sqrt(made.chi_square / 2));
    return made;
}

std::vector<double> holm_adjusted(const std::vector<double> &p_values) {
    const std::size_t count = p_values.size();
    std::vector<std::size_t> order(count);
    for (std::size_t i = 0; i < count; ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return p_values[a] != p_values[b] ? p_values[a] < p_values[b] : a < b;
    });
    std::vector<double> adjusted(count);
    double running = 0;
    for (std::size_t step = 0; step < count; ++step) {
        const double scaled = static_cast<double>(count - step) * p_values[order[step]];
        // The running maximum keeps the adjusted values in the order of the raw ones: 0.01, 0.04,
        // 0.03 scale to 0.03, 0.04, 0.06 in their given places, and 0.04 is raised to 0.06.
        running = std::max(running, std::min(1.0, scaled));
        adjusted[order[step]] = running;
    }
    return adjusted;
}

wilcoxon_result wilcoxon_signed_rank(const std::vector<double> &differences) {
    wilcoxon_result made;
    std::vector<double> nonzero;
    for (double difference : differences) {
        // NaN counts as a zero difference: it is what infinity minus infinity gives when both
        // sides are infinite.
        if (difference == 0 || std::isnan(difference))
            ++made.zeros;
        else
            nonzero.push_back(difference);
    }
    made.nonzero = nonzero.size();
    if (nonzero.empty()) return made;
    std::sort(nonzero.begin(), nonzero.end(),
              [](double a, double b) { return std::fabs(a) < std::fabs(b); });
    // Average ranks, doubled so that every rank is an integer.
    const std::size_t n = nonzero.size();
    // Differences 1, -1, 2 get doubled ranks 3, 3, 6: the tied pair shares rank 1.5. The positive
    // ranks then sum to 9 and the negative to 3, or 4.5 and 1.5 undoubled.
    std::vector<std::uint64_t> doubled(n);
    double tie_term = 0;  // sum of t^3 - t over groups of ties
    for (std::size_t start = 0; start < n;) {
        std::size_t end = start;
        while (end < n && std::fabs(nonzero[end]) == std::fabs(nonzero[start])) ++end;
        // Ranks start + 1 .. end share their mean, (start + 1 + end) / 2.
        for (std::size_t i = start; i < end; ++i) doubled[i] = start + 1 + end;
        const double tied = static_cast<double>(end - start);
        tie_term += tied * tied * tied - tied;
        start = end;
    }
    std::uint64_t positive_doubled = 0, total_doubled = 0;
    for (std::size_t i = 0; i < n; ++i) {
        total_doubled += doubled[i];
        if (nonzero[i] > 0) positive_doubled += doubled[i];
    }
    made.positive_rank_sum = static_cast<double>(positive_doubled) / 2;
    made.negative_rank_sum = static_cast<double>(total_doubled - positive_doubled) / 2;
    const std::uint64_t smaller = std::min(positive_doubled, total_doubled - positive_doubled);
    if (n <= wilcoxon_exact_limit) {
        // ways[s]: the sign patterns whose positive doubled ranks sum to s,
        // over 2^n equally likely patterns.  Counted as fractions of 2^n,
        // one rank at a time, so that nothing overflows.
        std::vector<double> ways(total_doubled + 1, 0);
        ways[0] = 1;
        for (std::uint64_t rank : doubled) {
            // Going down, ways[sum - rank] still holds its value from before this rank; going up
            // would count the rank twice. Doubled ranks are at least 2, so the loop ends before
            // sum can wrap.
            for (std::uint64_t sum = total_doubled; sum + 1 > rank; --sum)
                ways[sum] = (ways[sum] + ways[sum - rank]) / 2;
            // Sums below the rank are reachable only with a negative sign. They are halved last
            // because the loop above reads them unhalved.
            for (std::uint64_t sum = rank; sum-- > 0;) ways[sum] /= 2;
        }
        double tail = 0;
        // The distribution is symmetric, so the tail up to the smaller sum is doubled. For ranks
        // 3, 3, 6 and smaller sum 3, three of the 8 patterns count and p = 0.75.
        for (std::uint64_t sum = 0; sum <= smaller; ++sum) tail += ways[sum];
        made.p_value = std::min(1.0, 2 * tail);
        return made;
    }
    made.exact = false;
    const double count = static_cast<double>(n);
    const double mean = count * (count + 1) / 4;
    const double variance = count * (count + 1) * (2 * count + 1) / 24 - tie_term / 48;
    // The correction stops at 0, so a rank sum within 1/2 of the mean gives p = 1.
    const double distance = std::max(0.0, std::fabs(made.positive_rank_sum - mean) - 0.5);
    made.p_value = variance > 0 ? std::min(1.0, std::erfc(distance / std::sqrt(2 * variance))) : 1;
    return made;
}

}  // namespace zoq_report
