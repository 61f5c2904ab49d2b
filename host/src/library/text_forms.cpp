/*
 * Turns command and report text into values and back: tracks, seeds, byte sizes and durations,
 * along with two ways of making arbitrary bytes printable. The parsers read the whole text or
 * throw input_error; none returns a partial value. Their messages quote the rejected input through
 * escaped, so control bytes in it cannot reach the message raw. Nothing here keeps state between
 * calls.
 */
#include "library/text_forms.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <system_error>

#include "library/input_error.h"
#include "library/number_text.h"

namespace zoq_host {
namespace {

// Being noreturn lets parse_track dereference an optional right after the check that calls this.
[[noreturn]] void track_failure(const std::string &text, const std::string &detail) {
    throw input_error("invalid track '" + escaped(text) +
                      "': expected a string of the form 'key=value,key=value' with the keys "
                      "num_variables and clause_ratio_permille (" +
                      detail + ")");
}

// Returns 0 to 15 for a digit of either case and -1 for anything else, so callers must test for a
// negative result before combining digits.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Takes the pairs in either order, but each key exactly once. Empty text, or a trailing comma,
// yields an empty pair and fails for want of an equals sign.
zoq_challenges::satisfiability::Track parse_track(const std::string &text) {
    zoq_challenges::satisfiability::Track track;
    bool have_variables = false;
    bool have_ratio = false;
    std::string_view rest = text;
    for (;;) {
        const std::size_t comma = rest.find(',');
        const std::string_view pair = rest.substr(0, comma);
        const std::size_t equals = pair.find('=');
        if (equals == std::string_view::npos)
            track_failure(text, "'" + escaped(pair) + "' is not key=value");
        const std::string_view key = pair.substr(0, equals);
        // Only the first equals sign splits the pair; a later one stays in the value.
        const std::string_view value = pair.substr(equals + 1);
        if (key == "num_variables") {
            if (have_variables) track_failure(text, "num_variables given twice");
            const auto number = number_of<std::uint64_t>(value);
            if (!number)
                track_failure(text, "num_variables must be an unsigned 64-bit number, not '" +
                                        escaped(value) + "'");
            track.num_variables = *number;
            have_variables = true;
        } else if (key == "clause_ratio_permille") {
            if (have_ratio) track_failure(text, "clause_ratio_permille given twice");
            const auto number = number_of<std::uint32_t>(value);
            if (!number)
                track_failure(text,
                              "clause_ratio_permille must be an unsigned 32-bit number, not '" +
                                  escaped(value) + "'");
            track.clause_ratio_permille = *number;
            have_ratio = true;
        } else {
            track_failure(text, "unknown key '" + escaped(key) + "'");
        }
        // Must come before the next substr: npos + 1 wraps to 0, so the same text would be read
        // again.
        if (comma == std::string_view::npos) break;
        rest = rest.substr(comma + 1);
    }
    if (!have_variables) track_failure(text, "num_variables is missing");
    if (!have_ratio) track_failure(text, "clause_ratio_permille is missing");
    return track;
}

// Writes the form parse_track reads, with the keys in a fixed order.
std::string track_text(const zoq_challenges::satisfiability::Track &track) {
    return "num_variables=" + std::to_string(track.num_variables) +
           ",clause_ratio_permille=" + std::to_string(track.clause_ratio_permille);
}

seed_bytes parse_seed(const std::string &given) {
    // The CSV of a report writes seeds as 0x and the 64 digits, which reads
    // back as the digits alone.
    const std::string text =
        given.size() == 66 && given.compare(0, 2, "0x") == 0 ? given.substr(2) : given;
    // A decimal number has at most 20 digits: 64 characters are always hex.
    // Without leading zeros, so that hex digits cut short are not taken for
    // a decimal number.
    if (text.size() != 64) {
        const auto number = number_of<std::uint64_t>(text);
        // A lone 0 is a valid number, while 007 is refused.
        if (!number || (text.size() > 1 && text.front() == '0'))
            throw input_error(
                "invalid seed '" + escaped(given) +
                "': expected 64 hex digits (32 bytes, byte 0 first, 0x before them or "
                "not) or a decimal "
                "number from 0 to 18446744073709551615");
        seed_bytes seed{};
        // The number fills the first eight bytes, lowest byte first, and the rest stay zero: 258
        // gives 02 01 00 and so on.
        for (std::size_t i = 0; i < 8; ++i) seed[i] = static_cast<std::uint8_t>(*number >> (8 * i));
        return seed;
    }
    seed_bytes seed{};
    for (std::size_t i = 0; i < seed.size(); ++i) {
        const int high = hex_digit(text[2 * i]);
        const int low = hex_digit(text[2 * i + 1]);
        // One bad digit of the pair is enough, and it must be caught before the -1 enters the sum
        // below.
        if (high < 0 || low < 0)
            throw input_error("invalid seed '" + escaped(given) + "': '" +
                              escaped(text.substr(2 * i, 2)) + "' at byte " + std::to_string(i) +
                              " is not two hex digits");
        seed[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return seed;
}

// Byte 0 comes first, in lower case and without 0x, which parse_seed reads back. A seed given as a
// decimal number also comes out as hex digits.
std::string seed_text(const seed_bytes &seed) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t byte : seed) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 15]);
    }
    return text;
}

// Doubling the backslash keeps the result unambiguous: a newline becomes \x0a, while those four
// characters typed literally become \\x0a.
std::string escaped(std::string_view text) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, a byte above 0x7f would be negative and index outside digits.
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\\') {
            shown += "\\\\";
        } else if (byte >= 0x20 && byte < 0x7f) {
            shown += c;
        } else {
            shown += "\\x";
            shown += digits[byte >> 4];
            shown += digits[byte & 15];
        }
    }
    return shown;
}

namespace {

// The length of the UTF-8 sequence that starts `text` when it is a
// well-formed one of a character that is no control character, else 0.
std::size_t printable_utf8_length(std::string_view text) {
    // Reads the first byte unconditionally, so the text must not be empty.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        code = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        code = lead & 0x0f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    // Guards the loop below against reading past a sequence cut short at the end of the text.
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xc0) != 0x80) return 0;
        // Each continuation byte adds six bits: c3 a9 starts as 3 and becomes 3 << 6 | 0x29, which
        // is 0xe9.
        code = code << 6 | (byte(i) & 0x3f);
    }
    // Overlong forms, surrogates, beyond Unicode, and the C1 controls.
    static constexpr std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    // The table is indexed by length: e0 80 80 decodes to 0, below the 0x800 that three bytes
    // require.
    if (code < least[length] || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff ||
        code <= 0x9f)
        return 0;
    return length;
}

}  // namespace

// Meant for reading rather than reversing: unlike escaped, it leaves backslashes, tabs and
// well-formed UTF-8 as they are.
std::string without_controls(std::string_view text, bool keep_newlines) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if ((byte >= 0x20 && byte < 0x7f) || byte == '\t' || (keep_newlines && byte == '\n')) {
            shown += text[at++];
            continue;
        }
        if (byte >= 0x80) {
            if (const std::size_t length = printable_utf8_length(text.substr(at))) {
                shown.append(text.substr(at, length));
                at += length;
                continue;
            }
        }
        // Only one byte is consumed, so decoding resumes at the very next one and a valid
        // character after a broken sequence survives.
        shown += "\\x";
        shown += digits[byte >> 4];
        shown += digits[byte & 15];
        ++at;
    }
    return shown;
}

std::uint64_t parse_size(const std::string &text, const std::string &what) {
    static constexpr std::string_view suffixes = "KMGT";
    std::string_view digits = text;
    unsigned shift = 0;
    if (!digits.empty()) {
        const std::size_t suffix = suffixes.find(digits.back());
        if (suffix != std::string_view::npos) {
            // The position gives the power: K is 10 bits, T is 40, so 512M becomes 512 << 20.
            shift = 10 * static_cast<unsigned>(suffix + 1);
            digits.remove_suffix(1);
        }
    }
    const auto number = number_of<std::uint64_t>(digits);
    // Compared before shifting, since the shift would silently drop high bits: with G the largest
    // number accepted is 17179869183.
    if (!number || *number == 0 || *number > (UINT64_MAX >> shift))
        throw input_error("invalid " + what + " '" + escaped(text) +
                          "': expected a positive byte count such as 65536, 512M or 4G "
                          "(suffixes K, M, G, T: powers of 1024) below 2^64");
    return *number << shift;
}

// Uses a suffix only when the division is exact: 65536 gives 64K, 1536 stays 1536.
std::string size_text(std::uint64_t bytes) {
    static constexpr char suffixes[] = "KMGT";
    int suffix = -1;
    // Zero divides evenly forever, so without its test it would print as 0T. Stopping at T leaves
    // 2^50 as 1024T.
    while (suffix < 3 && bytes != 0 && bytes % 1024 == 0) {
        bytes /= 1024;
        ++suffix;
    }
    return std::to_string(bytes) + (suffix < 0 ? std::string() : std::string(1, suffixes[suffix]));
}

double parse_seconds(const std::string &text, const std::string &what) {
    static constexpr double year = 365.0 * 24 * 3600;
    double seconds = 0;
    const char *end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, seconds, std::chars_format::fixed);
    // Fixed format stops at an exponent, so 1e3 fails on leftover text, as does 10s. The negated
    // comparison also refuses NaN, and infinity exceeds the year.
    if (error != std::errc() || stop != end || !(seconds > 0) || seconds > year)
        throw input_error("invalid " + what + " '" + escaped(text) +
                          "': expected a positive decimal number of seconds such as 10 or 2.5, "
                          "at most a year");
    return seconds;
}

// Keeps six significant digits and drops trailing zeros, so 2.5 and 10 print as typed; the buffer
// holds any double in this form.
std::string seconds_text(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

}  // namespace zoq_host
