// The report's statistics and text forms below the command line: Holm's
// adjustment, the Wilcoxon signed-rank test (exact, with ties, and the
// normal approximation), printable text, the CSV's cells and the plots'
// line styles.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "report/printable_text.h"
#include "report/run_statistics.h"
#include "report/svg_chart.h"

namespace {

TEST(Holm, StepDownAdjustmentInTheGivenOrder) {
    // Sorted: 0.005 x 4 = 0.02, 0.01 x 3 = 0.03, 0.03 x 2 = 0.06, and
    // 0.04 x 1 = 0.04 raised to the running maximum 0.06.
    const std::vector<double> adjusted = zoq_report::holm_adjusted({0.01, 0.04, 0.03, 0.005});
    const double expected[] = {0.03, 0.06, 0.06, 0.02};
    ASSERT_EQ(adjusted.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(adjusted[i], expected[i], 1e-15) << i;
    // Capped at 1, and a family of one is left as it is.
    EXPECT_EQ(zoq_report::holm_adjusted({0.6, 0.7}), (std::vector<double>{1, 1}));
    EXPECT_EQ(zoq_report::holm_adjusted({0.2}), (std::vector<double>{0.2}));
    EXPECT_TRUE(zoq_report::holm_adjusted({}).empty());
}

// The two-sided exact p-value by enumerating every sign pattern, on
// doubled average ranks: an implementation apart from the one tested.
double enumerated_p(const std::vector<double> &differences) {
    std::vector<double> nonzero;
    for (double d : differences)
        if (d != 0) nonzero.push_back(d);
    const std::size_t n = nonzero.size();
    std::vector<double> ranks(n);
    for (std::size_t i = 0; i < n; ++i) {
        double below = 0, equal = 0;
        for (double other : nonzero) {
            below += std::fabs(other) < std::fabs(nonzero[i]);
            equal += std::fabs(other) == std::fabs(nonzero[i]);
        }
        ranks[i] = below + (equal + 1) / 2;
    }
    double observed = 0, total = 0;
    for (std::size_t i = 0; i < n; ++i) {
        total += ranks[i];
        if (nonzero[i] > 0) observed += ranks[i];
    }
    const double smaller = std::min(observed, total - observed);
    std::uint64_t at_most = 0;
    for (std::uint64_t pattern = 0; pattern < (std::uint64_t{1} << n); ++pattern) {
        double sum = 0;
        for (std::size_t i = 0; i < n; ++i)
            if (pattern >> i & 1) sum += ranks[i];
        at_most += sum <= smaller + 1e-9;
    }
    return std::min(1.0, 2.0 * static_cast<double>(at_most) / std::pow(2.0, n));
}

TEST(Wilcoxon, ExactAgainstKnownValuesAndEnumeration) {
    // Nine paired differences without ties: W- = 2 + 3 = 5, and 10 of the
    // 512 sign patterns have a sum of at most 5, so p = 20 / 512.
    const zoq_report::wilcoxon_result textbook = zoq_report::wilcoxon_signed_rank(
        {0.952, -0.147, 1.022, 0.43, 0.62, 0.59, 0.49, -0.08, 0.01});
    EXPECT_TRUE(textbook.exact);
    EXPECT_EQ(textbook.nonzero, 9u);
    EXPECT_EQ(textbook.negative_rank_sum, 5);
    EXPECT_EQ(textbook.positive_rank_sum, 40);
    EXPECT_NEAR(textbook.p_value, 20.0 / 512, 1e-15);

    // The table's critical value for n = 20 at 5 % two-sided is 52: a rank
    // sum of 52 is significant, 53 is not.
    const auto with_negative_ranks = [](std::uint64_t n, const std::vector<int> &negative) {
        std::vector<double> differences;
        for (std::uint64_t rank = 1; rank <= n; ++rank)
            differences.push_back(std::find(negative.begin(), negative.end(), rank) !=
                                          negative.end()
                                      ? -static_cast<double>(rank)
                                      : static_cast<double>(rank));
        return zoq_report::wilcoxon_signed_rank(differences);
    };
    EXPECT_LT(with_negative_ranks(20, {1, 2, 3, 4, 5, 6, 7, 8, 16}).p_value, 0.05);  // W- 52
    EXPECT_GT(with_negative_ranks(20, {1, 2, 3, 4, 5, 6, 7, 9, 16}).p_value, 0.05);  // W- 53

    // Ties, zeros and censored sides (infinite differences, ranked above
    // every finite one; both censored is a tie, NaN, dropped like a zero).
    const std::vector<std::vector<double>> cases = {{1, 1, -1, 2, 2, -2, 3, 0, 0},
                                                    {INFINITY, INFINITY, -INFINITY, 5, -1, 2, 2, 7},
                                                    {INFINITY - INFINITY, 3, 3, 3, -3, 1},
                                                    {-4, -4, -4, -4, 1, 2, 2, 9, -9, 9, 0.5, -0.5}};
    for (const std::vector<double> &differences : cases) {
        const zoq_report::wilcoxon_result got = zoq_report::wilcoxon_signed_rank(differences);
        std::vector<double> finite_stand_ins;
        for (double d : differences)
            finite_stand_ins.push_back(std::isnan(d)   ? 0
                                       : std::isinf(d) ? (d > 0 ? 1e9 : -1e9)
                                                       : d);
        EXPECT_TRUE(got.exact);
        EXPECT_NEAR(got.p_value, enumerated_p(finite_stand_ins), 1e-12);
    }
    const zoq_report::wilcoxon_result none = zoq_report::wilcoxon_signed_rank({0, 0});
    EXPECT_EQ(none.nonzero, 0u);
    EXPECT_EQ(none.zeros, 2u);
    EXPECT_EQ(none.p_value, 1);
}

TEST(Wilcoxon, NormalApproximationPastTheExactLimit) {
    // 60 differences of ranks 1..60, ranks 1..10 negative: W- = 55, the mean
    // 915, the variance 60 * 61 * 121 / 24, so z = (915 - 55 - 0.5) / sd.
    std::vector<double> differences;
    for (int rank = 1; rank <= 60; ++rank) differences.push_back(rank <= 10 ? -rank : rank);
    const zoq_report::wilcoxon_result got = zoq_report::wilcoxon_signed_rank(differences);
    EXPECT_FALSE(got.exact);
    EXPECT_EQ(got.negative_rank_sum, 55);
    const double z = (915 - 55 - 0.5) / std::sqrt(60.0 * 61 * 121 / 24);
    EXPECT_NEAR(got.p_value, std::erfc(z / std::sqrt(2.0)), 1e-15);
    // Ties shrink the variance by the sum of t^3 - t over 48: fifty-one
    // equal magnitudes, signs balanced but one, is far from significant.
    std::vector<double> tied(51, 1.0);
    for (std::size_t i = 0; i < 25; ++i) tied[i] = -1;
    EXPECT_GT(zoq_report::wilcoxon_signed_rank(tied).p_value, 0.8);
}

TEST(PrintableText, ControlBytesAndBrokenUtf8Escaped) {
    EXPECT_EQ(zoq_report::printable("uf50-1.cnf"), "uf50-1.cnf");
    EXPECT_EQ(zoq_report::printable("\x1b[31mred\n"), "\\x1B[31mred\\x0A");
    EXPECT_EQ(zoq_report::printable("caf\xc3\xa9 \xff \xc3"), "caf\xc3\xa9 \\xFF \\xC3");
    // An overlong form and a surrogate are not UTF-8.
    EXPECT_EQ(zoq_report::printable("\xc0\xaf \xed\xa0\x80"), "\\xC0\\xAF \\xED\\xA0\\x80");
    EXPECT_EQ(zoq_report::printable("a\\b\x7f"), "a\\\\b\\x7F");
}

TEST(SvgChart, AnyNumberOfCurvesKeepsColourAndPatternApart) {
    zoq_report::chart drawn;
    for (int i = 0; i < 75; ++i) {
        zoq_report::chart_series curve;
        curve.label = "c" + std::to_string(i) + " \x1b";
        curve.points = {{0.1, 0.5}};
        drawn.series.push_back(curve);
    }
    const std::string svg = zoq_report::render_svg(drawn);
    // Each legend entry's line: its colour and dash pattern, all distinct.
    std::set<std::string> styles;
    for (std::size_t at = svg.find("<line x1=\"80.00\""); at != std::string::npos;
         at = svg.find("<line x1=", at + 1)) {
        const std::string element = svg.substr(at, svg.find("/>", at) - at);
        if (element.find("stroke-width=\"2\"") == std::string::npos) continue;
        const std::size_t stroke = element.find("stroke=\"");
        const std::size_t dash = element.find("stroke-dasharray");
        styles.insert(element.substr(stroke) +
                      (dash == std::string::npos ? "" : element.substr(dash)));
    }
    EXPECT_EQ(styles.size(), 75u);
    EXPECT_EQ(svg.find('\x1b'), std::string::npos);
    EXPECT_NE(svg.find("\\x1B"), std::string::npos);
}

}  // namespace
