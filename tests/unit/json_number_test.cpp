// What a JSON number is worth: the nearest double, against the C library's
// correctly rounded strtod on many random texts, and the exact whole-number
// reading.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

#include "json/number.h"
#include "json/reader.h"

namespace {

// Wraps a number's text as the sole member of a small object, runs it through the real JSON
// reader, and hands the resulting value to `nearest_double` or `whole_value`. Doubles are compared
// by bit pattern, either with `strtod` on generated texts or with a table of edge values;
// whole-number readings are compared field by field. The value is a reference into the parsed
// object, so the object must outlive the conversion and must hold at least one member.
const zoq::json::value &only_value(const zoq::json::object &object) { return object.begin()->item; }

zoq::json::object holding(const std::string &number) {
    const std::string text = "{\"n\": " + number + "}";
    return zoq::json::parse_object_or_fault(reinterpret_cast<const std::uint8_t *>(text.data()),
                                            text.size());
}

double nearest(const std::string &number) {
    // The temporary object lives to the end of this full expression, so the reference from
    // `only_value` is still valid while the conversion runs.
    return zoq::json::nearest_double(only_value(holding(number)));
}

// Comparing bits is stricter than `==`, which takes 0.0 and -0.0 as equal; here a lost sign or an
// error in the last bit shows.
std::uint64_t bits_of(double value) {
    std::uint64_t bits;
    static_assert(sizeof bits == sizeof value);
    __builtin_memcpy(&bits, &value, sizeof bits);
    return bits;
}

TEST(JsonNumber, NearestDoubleIsStrtodsOnRandomTexts) {
    // `strtod` takes its decimal point from the locale; under one that uses a comma it would stop
    // at the dot.
    std::setlocale(LC_NUMERIC, "C");
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937_64 draw(20270101);
    // 17-digit values in [0, 10], as a user types a tuned parameter; then
    // any digit count and exponent, halfway cases near ties included by
    // the long digit strings.
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        if (i % 2 == 0) {
            const std::uint64_t digits = draw() % 1'000'000'000'000'000'00ull;
            // Adding 10^16 and dropping the leading 1 keeps the zeros of the fraction:
            // 30000000000000005 splits into 3 and 5, and becomes "3.0000000000000005" rather than
            // "3.5".
            text = std::to_string(digits / 10'000'000'000'000'000ull) + "." +
                   std::to_string(digits % 10'000'000'000'000'000ull + 10'000'000'000'000'000ull)
                       .substr(1);
        } else {
            const int count = 1 + static_cast<int>(draw() % 40);
            // The first digit is 1 to 9, as JSON refuses a leading zero.
            text = std::to_string(1 + draw() % 9);
            for (int d = 1; d < count; ++d) text += static_cast<char>('0' + draw() % 10);
            // The position runs from 1 to the text's length, so the dot never comes first but can
            // land at the very end, where the next line gives it the digit JSON requires.
            if (draw() % 2) text.insert(1 + draw() % text.size(), 1, '.');
            if (text.back() == '.') text += '5';
            // Exponents from -350 to 349 reach past both ends of the double range, so overflow and
            // underflow are compared too.
            if (draw() % 2) text += "e" + std::to_string(static_cast<int>(draw() % 700) - 350);
            if (draw() % 4 == 0) text = "-" + text;
        }
        SCOPED_TRACE(text);
        ASSERT_EQ(bits_of(nearest(text)), bits_of(std::strtod(text.c_str(), nullptr)));
    }
}

TEST(JsonNumber, NearestDoubleAtTheEdges) {
    const struct {
        const char *text;
        double expected;
    } cases[] = {
        {"0.50000000000000005", 0.5},                // below the halfway point to the next double
        {"1.00000000000000009", 1.0},                // likewise
        {"10.000000000000001", 10.000000000000002},  // rounds up to the next double
        {"100.00000000000001", 100.00000000000001},
        {"4.9406564584124654e-324", 4.9406564584124654e-324},  // the least subnormal
        {"2.4703282292062327e-324", 0.0},                      // just below half of it
        {"1.7976931348623157e308", 1.7976931348623157e308},
        {"1e999", HUGE_VAL},
        {"-1e999", -HUGE_VAL},
        {"1e-999", 0.0},
        {"0", 0.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(bits_of(nearest(c.text)), bits_of(c.expected));
    }
    // An underflowing or zero value keeps its minus sign; the table above covers the positive
    // zeros.
    EXPECT_TRUE(std::signbit(nearest("-0")));
    EXPECT_TRUE(std::signbit(nearest("-1e-999")));
}

TEST(JsonNumber, WholeValuesAreReadExactly) {
    const std::uint64_t most = ~std::uint64_t{0};
    // `whole` goes by the value and not the spelling: "200000e-1" is 20000. Zero is never
    // negative, while "-0.5" is. Past 2^64 - 1 the magnitude stays at that maximum and
    // `above_64_bits` is set, so 1e19 still fits and 1e20 does not.
    const struct {
        const char *text;
        bool whole, negative, above_64_bits;
        std::uint64_t magnitude;
    } cases[] = {
        {"20000", true, false, false, 20000},
        {"2e4", true, false, false, 20000},
        {"2E+4", true, false, false, 20000},
        {"20000.000", true, false, false, 20000},
        {"200000e-1", true, false, false, 20000},
        {"0.2e5", true, false, false, 20000},
        {"0", true, false, false, 0},
        {"-0", true, false, false, 0},
        {"-0.0e7", true, false, false, 0},
        {"0e-99999999999999999999", true, false, false, 0},
        {"-5", true, true, false, 5},
        {"0.5", false, false, false, 0},
        {"-0.5", false, true, false, 0},
        {"1.0000000000000000001", false, false, false, 1},
        {"2e-1", false, false, false, 0},
        {"18446744073709551615", true, false, false, most},
        {"18446744073709551616", true, false, true, most},
        {"1e19", true, false, false, 10'000'000'000'000'000'000ull},
        {"1e20", true, false, true, most},
        {"1e99999999999999999999", true, false, true, most},
        {"99999999999999999999999", true, false, true, most},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const zoq::json::whole_number read = zoq::json::whole_value(only_value(holding(c.text)));
        EXPECT_EQ(read.whole, c.whole);
        EXPECT_EQ(read.negative, c.negative);
        EXPECT_EQ(read.above_64_bits, c.above_64_bits);
        // The magnitude counts only for whole values; in the other rows of the table it is not
        // compared.
        if (c.whole) EXPECT_EQ(read.magnitude, c.magnitude);
    }
}

}  // namespace
