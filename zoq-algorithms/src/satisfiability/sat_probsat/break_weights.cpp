#include "satisfiability/sat_probsat/break_weights.h"

#include <bit>

namespace zoq_algorithms::satisfiability::sat_probsat {

namespace {

constexpr double ln2 = 0.69314718055994530941723212145817656807550013436025;

// ln(x) for a finite x > 0: x = m 2^e with m in [1, 2), ln m = 2 atanh(s)
// for s = (m - 1) / (m + 1) <= 1/3, whose series has converged to the last
// bit after 30 terms.
double natural_log(double x) noexcept {
#pragma clang fp contract(off)
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
    const auto exponent = static_cast<std::int64_t>((bits >> 52) & 0x7ff) - 1023;
    const double m = std::bit_cast<double>((bits & ((std::uint64_t{1} << 52) - 1)) |
                                           (std::uint64_t{1023} << 52));
    const double s = (m - 1.0) / (m + 1.0);
    const double s2 = s * s;
    double term = s, sum = 0.0;
    for (int k = 0; k < 30; ++k) {
        sum += term / static_cast<double>(2 * k + 1);
        term *= s2;
    }
    return static_cast<double>(exponent) * ln2 + 2.0 * sum;
}

// e^y for y <= 0: y = k ln2 + r with r in [0, ln2), e^r by its Taylor series
// (converged after 25 terms), scaled by 2^k one halving at a time.
double exponential_of_non_positive(double y) noexcept {
#pragma clang fp contract(off)
    if (y < -700.0) return 0.0;
    std::int64_t k = static_cast<std::int64_t>(y / ln2);
    if (static_cast<double>(k) * ln2 > y) --k;
    const double r = y - static_cast<double>(k) * ln2;
    double term = 1.0, sum = 1.0;
    for (int i = 1; i < 25; ++i) {
        term *= r / static_cast<double>(i);
        sum += term;
    }
    for (; k < 0; ++k) sum *= 0.5;
    return sum;
}

}  // namespace

std::uint32_t break_weight(const search_parameters &parameters, std::uint64_t breaks) noexcept {
#pragma clang fp contract(off)
    if (breaks == 0) return std::uint32_t{1} << weight_bits;
    const double ratio = parameters.eps / (parameters.eps + static_cast<double>(breaks));
    const double power = exponential_of_non_positive(parameters.cb * natural_log(ratio));
    const double scaled = power * static_cast<double>(std::uint32_t{1} << weight_bits);
    if (!(scaled >= 1.0)) return 1;
    // Rounded to nearest; at most 2^weight_bits, as the ratio is below 1.
    return static_cast<std::uint32_t>(scaled + 0.5);
}

zoq::vec<std::uint32_t> break_weight_table(const search_parameters &parameters,
                                           std::uint64_t largest_break) {
    zoq::vec<std::uint32_t> table = zoq::vec<std::uint32_t>::filled(largest_break + 1, 0);
    std::uint32_t *weights = table.data();
    // The weights fall with the count, and once one is the least weight
    // every later one is too.
    std::uint64_t b = 0;
    for (; b <= largest_break; ++b) {
        weights[b] = break_weight(parameters, b);
        if (weights[b] == 1) break;
    }
    for (; b <= largest_break; ++b) weights[b] = 1;
    return table;
}

}  // namespace zoq_algorithms::satisfiability::sat_probsat
