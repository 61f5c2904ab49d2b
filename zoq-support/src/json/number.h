// What a JSON number is worth: the one place that turns a number's text
// (json::value keeps it as written, checked against the grammar) into a
// value the plug-in computes with.
//
// Both readings are exact where exactness is possible: a whole number is
// read digit for digit, never through a double, and any number reads as the
// IEEE double nearest its decimal value (ties to even), the value a
// correctly rounded strtod gives, on every target and in every locale.
#pragma once

#include <cstdint>

#include "json/value.h"

namespace zoq::json {

// The double nearest the number; a magnitude beyond the largest double reads
// as an infinity, one below the smallest as a zero of the number's sign.
// Faults when `item` is not a number.
double nearest_double(const value &item);

// The same for `length` bytes of text that match the JSON number grammar.
double nearest_double_of_text(const std::uint8_t *text, std::uint64_t length);

// A number's reading as a whole number.
struct whole_number {
    // Whether the number's exact value is an integer: "20000", "2e4",
    // "20000.0" and "-0" are; "0.5" and "1.0000000000000000001" are not.
    bool whole;
    // Whether it is below zero (never for -0, which is 0).
    bool negative;
    // Whether its magnitude exceeds 2^64 - 1; `magnitude` is then 2^64 - 1.
    bool above_64_bits;
    // The magnitude, when whole.
    std::uint64_t magnitude;
};

// The number read as a whole number.  Faults when `item` is not a number.
whole_number whole_value(const value &item);

}  // namespace zoq::json
