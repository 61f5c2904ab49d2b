// A strict RFC 8259 reader: one pass over the bytes, no look-back.
//
// Recursion follows the nesting of the text, and the depth budget of 128
// stops it long before the stack could run out.  Strings without escapes
// are copied straight from the text; strings with escapes are decoded into
// one scratch buffer that the reader reuses, then copied out at their exact
// size.  Everything built so far is owned by the frames that built it, so a
// fault releases it while unwinding.
#include "json/reader.h"

#include <utility>

#include "fault.h"

namespace zoq::json {

namespace {

constexpr int depth_budget = 128;

bool is_whitespace(std::uint8_t byte) noexcept {
    return byte == ' ' || byte == '\n' || byte == '\r' || byte == '\t';
}

bool is_digit(std::uint8_t byte) noexcept { return static_cast<unsigned>(byte - '0') < 10u; }

int hex_digit_value(std::uint8_t byte) noexcept {
    if (is_digit(byte)) return byte - '0';
    std::uint8_t lower = byte | 0x20;
    if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
    return -1;
}

bool is_leading_surrogate(std::uint32_t unit) noexcept { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_trailing_surrogate(std::uint32_t unit) noexcept { return unit >= 0xDC00 && unit <= 0xDFFF; }

vec<std::uint8_t> copy_bytes(const std::uint8_t *bytes, std::uint64_t count) {
    vec<std::uint8_t> copy = vec<std::uint8_t>::with_capacity(count);
    for (std::uint64_t i = 0; i < count; ++i) copy.push(bytes[i]);
    return copy;
}

class reader {
public:
    reader(const std::uint8_t *text, std::uint64_t length, source_place where) noexcept
        : text_(text), length_(length), where_(where) {}

    object read_document() {
        skip_whitespace();
        if (at_end()) fail("EOF while parsing a value");
        if (text_[position_] != '{') fail_not_a_map();
        object document = read_object();
        skip_whitespace();
        if (!at_end()) fail("trailing characters");
        return document;
    }

private:
    bool at_end() const noexcept { return position_ == length_; }

    void skip_whitespace() noexcept {
        while (position_ < length_ && is_whitespace(text_[position_])) ++position_;
    }

    // Reports the error at the byte under the cursor (or at the end), with
    // its line and column counted the way editors do, from 1.
    [[noreturn]] void fail(const char *description) const {
        std::uint64_t consumed = position_ < length_ ? position_ + 1 : length_;
        std::uint64_t line = 1, column = 0;
        for (std::uint64_t i = 0; i < consumed; ++i) {
            if (text_[i] == '\n') {
                ++line;
                column = 0;
            } else {
                ++column;
            }
        }
        raise_fault_format(where_,
                           "called `Result::unwrap()` on an `Err` value: %s"
                           " at line %llu column %llu",
                           description, static_cast<unsigned long long>(line),
                           static_cast<unsigned long long>(column));
    }

    // The document is some other value: name it by its first byte.
    [[noreturn]] void fail_not_a_map() const {
        switch (text_[position_]) {
            case '[': fail("invalid type: sequence, expected a map");
            case '"': fail("invalid type: string, expected a map");
            case 't':
            case 'f': fail("invalid type: boolean, expected a map");
            case 'n': fail("invalid type: null, expected a map");
            default:
                if (text_[position_] == '-' || is_digit(text_[position_]))
                    fail("invalid type: number, expected a map");
                fail("invalid type: not a JSON value, expected a map");
        }
    }

    void enter_nesting() {
        if (--budget_ == 0) fail("recursion limit exceeded");
    }
    void leave_nesting() noexcept { ++budget_; }

    // The cursor is on the first byte of a value.
    value read_value() {
        if (at_end()) fail("EOF while parsing a value");
        switch (text_[position_]) {
            case '{': return value::make_object(read_object());
            case '[': return value::make_array(read_array());
            case '"': return value::make_string(read_string());
            case 't': read_literal("true", 4); return value::make_boolean(true);
            case 'f': read_literal("false", 5); return value::make_boolean(false);
            case 'n': read_literal("null", 4); return value{};
            default:
                if (text_[position_] == '-' || is_digit(text_[position_]))
                    return value::make_number(read_number());
                fail("expected value");
        }
    }

    void read_literal(const char *word, std::uint64_t word_length) {
        for (std::uint64_t i = 0; i < word_length; ++i, ++position_) {
            if (at_end()) fail("EOF while parsing a value");
            if (text_[position_] != static_cast<std::uint8_t>(word[i])) fail("expected ident");
        }
    }

    // The cursor is on "{".
    object read_object() {
        enter_nesting();
        ++position_;
        // Members in the order read; keyed and rid of duplicates at the end.
        vec<member> members;
        skip_whitespace();
        if (!at_end() && text_[position_] == '}') {
            ++position_;
            leave_nesting();
            return object();
        }
        for (;;) {
            if (at_end()) fail("EOF while parsing an object");
            if (text_[position_] != '"') fail("key must be a string");
            vec<std::uint8_t> key = read_string();
            skip_whitespace();
            if (at_end()) fail("EOF while parsing an object");
            if (text_[position_] != ':') fail("expected `:`");
            ++position_;
            skip_whitespace();
            value item = read_value();
            members.push(member{std::move(key), std::move(item)});
            skip_whitespace();
            if (at_end()) fail("EOF while parsing an object");
            std::uint8_t next = text_[position_];
            if (next == '}') break;
            if (next != ',') fail("expected `,` or `}`");
            ++position_;
            skip_whitespace();
            if (!at_end() && text_[position_] == '}') fail("trailing comma");
        }
        ++position_;
        leave_nesting();
        return object::from_read_order(std::move(members));
    }

    // The cursor is on "[".
    vec<value> read_array() {
        enter_nesting();
        ++position_;
        vec<value> items;
        skip_whitespace();
        if (!at_end() && text_[position_] == ']') {
            ++position_;
            leave_nesting();
            return items;
        }
        for (;;) {
            if (at_end()) fail("EOF while parsing a list");
            items.push(read_value());
            skip_whitespace();
            if (at_end()) fail("EOF while parsing a list");
            std::uint8_t next = text_[position_];
            if (next == ']') break;
            if (next != ',') fail("expected `,` or `]`");
            ++position_;
            skip_whitespace();
            if (!at_end() && text_[position_] == ']') fail("trailing comma");
        }
        ++position_;
        leave_nesting();
        return items;
    }

    // The cursor is on "-" or a digit.  The grammar is checked here; the
    // text itself is what the value keeps.
    vec<std::uint8_t> read_number() {
        std::uint64_t start = position_;
        if (text_[position_] == '-') ++position_;
        if (at_end()) fail("EOF while parsing a value");
        if (text_[position_] == '0') {
            ++position_;
            if (!at_end() && is_digit(text_[position_])) fail("invalid number");
        } else {
            read_digits();
        }
        if (!at_end() && text_[position_] == '.') {
            ++position_;
            read_digits();
        }
        if (!at_end() && (text_[position_] | 0x20) == 'e') {
            ++position_;
            if (!at_end() && (text_[position_] == '+' || text_[position_] == '-')) ++position_;
            read_digits();
        }
        return copy_bytes(text_ + start, position_ - start);
    }

    // One or more digits.
    void read_digits() {
        if (at_end()) fail("EOF while parsing a value");
        if (!is_digit(text_[position_])) fail("invalid number");
        do ++position_;
        while (!at_end() && is_digit(text_[position_]));
    }

    // The cursor is on the opening quote; returns the decoded bytes.
    vec<std::uint8_t> read_string() {
        ++position_;
        std::uint64_t run_start = position_;
        bool escaped = false;
        for (;;) {
            if (at_end()) fail("EOF while parsing a string");
            std::uint8_t byte = text_[position_];
            if (byte == '"') break;
            if (byte == '\\') {
                if (!escaped) scratch_.clear();
                escaped = true;
                append_to_scratch(run_start, position_);
                read_escape();
                run_start = position_;
            } else if (byte < 0x20) {
                fail("control character (\\u0000-\\u001F) found while parsing a string");
            } else if (byte < 0x80) {
                ++position_;
            } else {
                std::uint64_t sequence = utf8_sequence_length();
                if (sequence == 0) fail("invalid unicode code point");
                position_ += sequence;
            }
        }
        std::uint64_t end = position_++;
        if (!escaped) return copy_bytes(text_ + run_start, end - run_start);
        append_to_scratch(run_start, end);
        return scratch_.clone();
    }

    void append_to_scratch(std::uint64_t from, std::uint64_t to) {
        for (std::uint64_t i = from; i < to; ++i) scratch_.push(text_[i]);
    }

    // Length of the well-formed UTF-8 sequence under the cursor, or 0:
    // no overlong forms, no encoded surrogates, nothing above U+10FFFF.
    std::uint64_t utf8_sequence_length() const noexcept {
        std::uint8_t lead = text_[position_];
        std::uint8_t low = 0x80, high = 0xBF;
        std::uint64_t length;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return 0;
        }
        if (length_ - position_ < length) return 0;
        std::uint8_t second = text_[position_ + 1];
        if (second < low || second > high) return 0;
        for (std::uint64_t i = 2; i < length; ++i)
            if ((text_[position_ + i] & 0xC0) != 0x80) return 0;
        return length;
    }

    // The cursor is on the backslash; appends the decoded character.
    void read_escape() {
        ++position_;
        if (at_end()) fail("EOF while parsing a string");
        std::uint8_t decoded;
        switch (text_[position_]) {
            case '"': decoded = '"'; break;
            case '\\': decoded = '\\'; break;
            case '/': decoded = '/'; break;
            case 'b': decoded = '\b'; break;
            case 'f': decoded = '\f'; break;
            case 'n': decoded = '\n'; break;
            case 'r': decoded = '\r'; break;
            case 't': decoded = '\t'; break;
            case 'u': read_unicode_escape(); return;
            default: fail("invalid escape");
        }
        ++position_;
        scratch_.push(decoded);
    }

    // The cursor is on the "u".  A leading surrogate must be followed by an
    // escaped trailing one; unpaired surrogates are rejected, as they have no
    // UTF-8 form.
    void read_unicode_escape() {
        ++position_;
        std::uint32_t code_point = read_hex_unit();
        if (is_trailing_surrogate(code_point)) fail("lone trailing surrogate in hex escape");
        if (is_leading_surrogate(code_point)) {
            if (at_end()) fail("EOF while parsing a string");
            if (text_[position_] != '\\') fail("lone leading surrogate in hex escape");
            ++position_;
            if (at_end()) fail("EOF while parsing a string");
            if (text_[position_] != 'u') fail("lone leading surrogate in hex escape");
            ++position_;
            std::uint32_t trailing = read_hex_unit();
            if (!is_trailing_surrogate(trailing)) fail("lone leading surrogate in hex escape");
            code_point = 0x10000 + ((code_point - 0xD800) << 10) + (trailing - 0xDC00);
        }
        append_code_point(code_point);
    }

    std::uint32_t read_hex_unit() {
        std::uint32_t unit = 0;
        for (int i = 0; i < 4; ++i, ++position_) {
            if (at_end()) fail("EOF while parsing a string");
            int digit = hex_digit_value(text_[position_]);
            if (digit < 0) fail("invalid escape");
            unit = unit << 4 | static_cast<std::uint32_t>(digit);
        }
        return unit;
    }

    void append_code_point(std::uint32_t code_point) {
        if (code_point < 0x80) {
            scratch_.push(static_cast<std::uint8_t>(code_point));
        } else if (code_point < 0x800) {
            scratch_.push(static_cast<std::uint8_t>(0xC0 | code_point >> 6));
            scratch_.push(static_cast<std::uint8_t>(0x80 | (code_point & 0x3F)));
        } else if (code_point < 0x10000) {
            scratch_.push(static_cast<std::uint8_t>(0xE0 | code_point >> 12));
            scratch_.push(static_cast<std::uint8_t>(0x80 | (code_point >> 6 & 0x3F)));
            scratch_.push(static_cast<std::uint8_t>(0x80 | (code_point & 0x3F)));
        } else {
            scratch_.push(static_cast<std::uint8_t>(0xF0 | code_point >> 18));
            scratch_.push(static_cast<std::uint8_t>(0x80 | (code_point >> 12 & 0x3F)));
            scratch_.push(static_cast<std::uint8_t>(0x80 | (code_point >> 6 & 0x3F)));
            scratch_.push(static_cast<std::uint8_t>(0x80 | (code_point & 0x3F)));
        }
    }

    const std::uint8_t *text_;
    std::uint64_t length_;
    std::uint64_t position_ = 0;
    int budget_ = depth_budget;
    // Decoded bytes of the string being read, when it holds escapes.
    vec<std::uint8_t> scratch_;
    source_place where_;
};

}  // namespace

object parse_object_or_fault(const std::uint8_t *text, std::uint64_t length, source_place where) {
    // The reader, and with it the scratch buffer, is gone before the caller
    // sees the object.
    reader parser(text, length, where);
    return parser.read_document();
}

}  // namespace zoq::json
