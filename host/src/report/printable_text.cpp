/*
 * Makes text fit for output by copying well-formed UTF-8 and plain ASCII and escaping every other
 * byte and the backslash. printable walks the bytes and asks utf8_length at each one beyond ASCII
 * whether a whole sequence starts there.
 */
#include "report/printable_text.h"

#include <cstdio>

namespace zoq_report {
namespace {

// The length of the well-formed UTF-8 sequence of two to four bytes at
// `at` (no overlong form, no surrogate, at most U+10FFFF), or 0.
std::size_t utf8_length(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    const std::size_t length = lead >= 0xc2 && lead <= 0xdf   ? 2
                               : lead >= 0xe0 && lead <= 0xef ? 3
                               : lead >= 0xf0 && lead <= 0xf4 ? 4
                                                              : 0;
    if (length == 0 || at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i)
        if ((byte(at + i) & 0xc0) != 0x80) return 0;
    // Some leads restrict the second byte further: E0 80 would be overlong, ED A0 would start a
    // surrogate, and F4 90 would pass U+10FFFF.
    const unsigned char second = byte(at + 1);
    if ((lead == 0xe0 && second < 0xa0) || (lead == 0xed && second >= 0xa0) ||
        (lead == 0xf0 && second < 0x90) || (lead == 0xf4 && second >= 0x90))
        return 0;
    return length;
}

}  // namespace

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            if (const std::size_t length = utf8_length(text, i)) {
                out.append(text.substr(i, length));
                // The loop's own increment takes the last step, hence one less than the length.
                i += length - 1;
                continue;
            }
        }
        // Doubling the backslash keeps an escaped byte distinct from a name that contains the same
        // characters, such as a literal \x0A.
        if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || c >= 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace zoq_report
