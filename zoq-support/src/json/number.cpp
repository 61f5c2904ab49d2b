// The double comes from fast_float (Debian's libfast-float-dev), a
// header-only, locale-free and correctly rounded from_chars: compiled into
// the plug-in, its work is metered like the module's own, where the C
// library's strtod would be an unmetered import that reads the locale.
#include "json/number.h"

#include <fast_float/fast_float.h>

#include "check.h"

namespace zoq::json {

namespace {

bool is_digit(std::uint8_t byte) noexcept { return static_cast<unsigned>(byte - '0') < 10u; }

}  // namespace

double nearest_double(const value &item) {
    const vec<std::uint8_t> &text = item.number_text();
    return nearest_double_of_text(text.data(), text.size());
}

double nearest_double_of_text(const std::uint8_t *text, std::uint64_t length) {
    const char *first = reinterpret_cast<const char *>(text);
    double result = 0.0;
    // The JSON grammar is a part of fast_float's general format, so the
    // whole text is read; a magnitude out of range still gives the rounded
    // value (an infinity or a zero).
    const fast_float::from_chars_result read =
        fast_float::from_chars(first, first + length, result);
    ZOQ_ASSERT(read.ptr == first + length);
    static_cast<void>(read);
    return result;
}

// The text is -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?, so its value
// is the significant digits D (those of the integer and fraction parts) times
// 10^(E - F) for the exponent E and F fraction digits.  It is whole exactly
// when every digit that the scaling puts after the point is 0.
whole_number whole_value(const value &item) {
    const vec<std::uint8_t> &text = item.number_text();
    const std::uint8_t *at = text.data();
    const std::uint8_t *const end = at + text.size();
    const bool minus = at != end && *at == '-';
    if (minus) ++at;
    const std::uint8_t *const digits_begin = at;
    std::uint64_t fraction_digits = 0;
    bool in_fraction = false;
    const std::uint8_t *digits_end = at;
    for (; at != end && *at != 'e' && *at != 'E'; ++at) {
        if (*at == '.') {
            in_fraction = true;
            continue;
        }
        if (in_fraction) ++fraction_digits;
        digits_end = at + 1;
    }
    // The exponent, saturating far beyond any digit count a text can have
    // that still leaves a whole number below 2^64.
    constexpr std::int64_t exponent_cap = std::int64_t{1} << 40;
    std::int64_t exponent = 0;
    if (at != end) {
        ++at;
        bool exponent_negative = false;
        if (*at == '+' || *at == '-') exponent_negative = *at++ == '-';
        for (; at != end; ++at)
            if (exponent < exponent_cap) exponent = exponent * 10 + (*at - '0');
        if (exponent_negative) exponent = -exponent;
    }
    // Where the point falls among the digits: `point` digits stand before it.
    std::uint64_t total_digits = 0;
    for (const std::uint8_t *d = digits_begin; d != digits_end; ++d) total_digits += is_digit(*d);
    const std::int64_t point = static_cast<std::int64_t>(total_digits - fraction_digits) + exponent;

    whole_number result{true, false, false, 0};
    std::int64_t index = 0;  // of the digit among the significant digits
    bool nonzero = false;
    for (const std::uint8_t *d = digits_begin; d != digits_end; ++d) {
        if (!is_digit(*d)) continue;
        const unsigned digit = *d - '0';
        if (index >= point) {
            if (digit != 0) result.whole = false;
        } else if (digit != 0 || nonzero) {
            nonzero = true;
            if (!result.above_64_bits &&
                (__builtin_mul_overflow(result.magnitude, 10u, &result.magnitude) ||
                 __builtin_add_overflow(result.magnitude, digit, &result.magnitude)))
                result.above_64_bits = true;
        }
        ++index;
    }
    // Zeros that the exponent appends after the last digit.
    for (; index < point && nonzero && !result.above_64_bits; ++index)
        if (__builtin_mul_overflow(result.magnitude, 10u, &result.magnitude))
            result.above_64_bits = true;
    if (result.above_64_bits) result.magnitude = ~std::uint64_t{0};
    result.negative = minus && (nonzero || !result.whole);
    return result;
}

}  // namespace zoq::json
