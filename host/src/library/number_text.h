// Decimal numbers in the host's text inputs: DIMACS tokens, Track values,
// --fuel, the exhaustion line.
//
// The whole text must be the number: no sign for an unsigned type, no '+',
// no blanks, nothing after the digits, and a value that fits `Number`.
// std::from_chars already refuses an empty text, a leading blank or '+',
// and a '-' for unsigned types, and reports overflow.
#pragma once

#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

namespace zoq_host {

template <typename Number>
std::optional<Number> number_of(std::string_view text) {
    Number value{};
    const char *end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end) return std::nullopt;
    return value;
}

}  // namespace zoq_host
