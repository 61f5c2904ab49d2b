/*
 * Assembles a message in a buffer the caller owns. The add functions turn their argument into
 * bytes and pass them to piece, which alone checks the room left, copies the bytes and moves the
 * terminator. Once a piece has not fitted, full_ stays set and later pieces are dropped too, so
 * the buffer holds a prefix of the message rather than text with a gap.
 */
#include "parameters/message_text.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "json/number.h"

namespace zoq_algorithms::parameters {

namespace {

// Length of the UTF-8 sequence that `lead` starts; the reader has checked
// that the sequence is well-formed.
std::uint64_t sequence_length(std::uint8_t lead) noexcept {
    if (lead < 0x80) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    return 4;
}

}  // namespace

message_text::message_text(char *buffer, std::uint64_t capacity) noexcept
    : buffer_(buffer), capacity_(capacity) {
    buffer_[0] = '\0';
}

void message_text::piece(const char *bytes, std::uint64_t count) noexcept {
    // length_ stays at or below capacity_ - 1, so this subtraction cannot wrap, while length_ +
    // count could. With capacity 8 and length 5 there is room for 2 bytes beside the terminator,
    // and a piece of 3 is refused.
    if (full_ || count > capacity_ - 1 - length_) {
        full_ = true;
        return;
    }
    std::memcpy(buffer_ + length_, bytes, count);
    length_ += count;
    buffer_[length_] = '\0';
}

message_text &message_text::add(const char *text) noexcept {
    piece(text, std::strlen(text));
    return *this;
}

message_text &message_text::add(const std::uint8_t *bytes, std::uint64_t count) noexcept {
    piece(reinterpret_cast<const char *>(bytes), count);
    return *this;
}

message_text &message_text::add_whole(std::uint64_t value) noexcept {
    char digits[24];
    const int count =
        std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(value));
    piece(digits, static_cast<std::uint64_t>(count));
    return *this;
}

message_text &message_text::add_real(double value) noexcept {
    char digits[32];
    int count = 0;
    // A whole value in digits ("100", not "1e+02"); otherwise the fewest
    // significant digits that read back (17 always do).
    if (value == std::floor(value) && std::fabs(value) < 1e15) {
        count = std::snprintf(digits, sizeof digits, "%.0f", value);
        piece(digits, static_cast<std::uint64_t>(count));
        return *this;
    }
    // 0.75 gives "0.8" at precision 1, which reads back as another double, then "0.75" at
    // precision 2, which ends the loop.
    for (int precision = 1; precision <= 17; ++precision) {
        count = std::snprintf(digits, sizeof digits, "%.*g", precision, value);
        if (zoq::json::nearest_double_of_text(reinterpret_cast<const std::uint8_t *>(digits),
                                              static_cast<std::uint64_t>(count)) == value)
            break;
    }
    piece(digits, static_cast<std::uint64_t>(count));
    return *this;
}

message_text &message_text::add_key(const std::uint8_t *key, std::uint64_t length,
                                    std::uint64_t limit) noexcept {
    piece("\"", 1);
    std::uint64_t at = 0;
    while (at < length) {
        const std::uint64_t count = sequence_length(key[at]);
        // The limit counts bytes of the key, not of the escaped output: with limit 64, a 3-byte
        // character at 62 would end at 65, so it is left out.
        if (at + count > limit) break;
        const std::uint32_t first = key[at];
        const bool c1_control = count == 2 && first == 0xC2 && key[at + 1] < 0xA0;
        if (first < 0x20 || first == 0x7F || c1_control) {
            const unsigned code = c1_control ? key[at + 1] : first;
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", code);
            piece(escape, 6);
        } else if (first == '"' || first == '\\') {
            const char escape[2] = {'\\', static_cast<char>(first)};
            piece(escape, 2);
        } else {
            piece(reinterpret_cast<const char *>(key + at), count);
        }
        at += count;
    }
    if (at < length) piece("...", 3);
    piece("\"", 1);
    return *this;
}

}  // namespace zoq_algorithms::parameters
