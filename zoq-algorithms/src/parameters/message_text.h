// A message assembled into a fixed buffer, for text that names what a user
// wrote.  Every piece goes in whole or not at all, so a message that runs
// out of room is cut between pieces, never inside a UTF-8 sequence or an
// escape; and a key is shown with its bytes escaped, so that no control
// byte it holds reaches a terminal.
#pragma once

#include <cstdint>

namespace zoq_algorithms::parameters {

class message_text {
public:
    // Writes into `buffer` of `capacity` bytes (at least 1), kept
    // NUL-terminated.
    message_text(char *buffer, std::uint64_t capacity) noexcept;

    message_text &add(const char *text) noexcept;
    message_text &add(const std::uint8_t *bytes, std::uint64_t count) noexcept;
    message_text &add_whole(std::uint64_t value) noexcept;
    // The shortest decimal text that reads back as `value`.
    message_text &add_real(double value) noexcept;

    // At most `limit` bytes of a well-formed UTF-8 key, quoted: '"' and '\'
    // as \" and \\, C0 and C1 control characters and DEL as \u00XX, other
    // characters as they are.  A longer key is cut before the character that
    // would cross `limit` and marked with "...".
    message_text &add_key(const std::uint8_t *key, std::uint64_t length,
                          std::uint64_t limit) noexcept;

private:
    // Appends `count` bytes whole, or nothing once they do not fit.
    void piece(const char *bytes, std::uint64_t count) noexcept;

    char *buffer_;
    std::uint64_t capacity_;
    std::uint64_t length_ = 0;
    bool full_ = false;
};

}  // namespace zoq_algorithms::parameters
