// A small JSON reader for test fixtures (known-answer files under tests/data).
//
// Test-only host code: it uses the standard library freely and throws
// std::runtime_error on malformed input or a wrong-typed access, which
// GoogleTest reports as a test failure.  Numbers keep their source text, so
// 64-bit integers survive exactly; as_u64 / as_i64 accept integers only.
//
//   const zoq::test::json_value doc = zoq::test::load_json(zoq::test::data_path("vectors/rng.json"));
//   for (const auto &item : doc["cases"].items()) item["seed"].as_string();
//
// Helpers for the fixtures' hex conventions (byte 0 first, 64-bit values as
// 16 hex digits) sit at the end.
#pragma once

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace zoq::test {

// One parsed JSON value. The make_ functions set the kind together with its payload, and the
// accessors check the kind before they read, so a wrong-typed access throws instead of returning
// an empty default. References and pointers handed out point into this value and last only while
// it lives unchanged.
class json_value {
public:
    enum class kind { null, boolean, number, string, array, object };

    json_value() = default;

    static json_value make_bool(bool value) {
        json_value v(kind::boolean);
        v.boolean_ = value;
        return v;
    }
    static json_value make_number(std::string text) {
        json_value v(kind::number);
        v.text_ = std::move(text);
        return v;
    }
    static json_value make_string(std::string text) {
        json_value v(kind::string);
        v.text_ = std::move(text);
        return v;
    }
    static json_value make_array(std::vector<json_value> items) {
        json_value v(kind::array);
        v.items_ = std::move(items);
        return v;
    }
    static json_value make_object(std::vector<std::pair<std::string, json_value>> members) {
        json_value v(kind::object);
        v.members_ = std::move(members);
        return v;
    }

    std::uint64_t as_u64() const {
        expect(kind::number, "a number");
        // The minus sign is refused here because strtoull accepts one and returns the wrapped
        // value, so -1 would come back as 18446744073709551615. A text such as 1.5 or 1e3 fails
        // the integer test.
        if (text_.empty() || text_[0] == '-' || !is_integer_text())
            fail("not an unsigned integer: " + text_);
        // strtoull sets errno on overflow but does not clear it on success, so a stale ERANGE
        // would reject a good number. 18446744073709551615 passes, and 18446744073709551616 fails.
        errno = 0;
        const unsigned long long value = std::strtoull(text_.c_str(), nullptr, 10);
        if (errno == ERANGE) fail("integer out of 64-bit range: " + text_);
        return value;
    }

    std::int64_t as_i64() const {
        expect(kind::number, "a number");
        if (!is_integer_text()) fail("not an integer: " + text_);
        errno = 0;
        const long long value = std::strtoll(text_.c_str(), nullptr, 10);
        // strtoll clamps a result that is too large, so errno is what tells 9223372036854775808
        // from 9223372036854775807.
        if (errno == ERANGE) fail("integer out of signed 64-bit range: " + text_);
        return value;
    }

    // The decoded string.
    const std::string &as_string() const {
        expect(kind::string, "a string");
        return text_;
    }

    // Array elements in order.
    const std::vector<json_value> &items() const {
        expect(kind::array, "an array");
        return items_;
    }

    // Element count of an array or member count of an object.
    std::size_t size() const { return kind_ == kind::object ? members_.size() : items().size(); }

    const json_value &operator[](std::size_t index) const {
        const auto &all = items();
        if (index >= all.size()) fail("array index " + std::to_string(index) + " out of range");
        return all[index];
    }

    // Scans the members in source order and returns the first match: with {"a":1,"a":2} the value
    // found is 1, though size() counts 2. A missing key gives null, while a value that is not an
    // object throws, so contains() throws there too.
    const json_value *find(const std::string &key) const {
        expect(kind::object, "an object");
        for (const auto &member : members_)
            if (member.first == key) return &member.second;
        return nullptr;
    }
    bool contains(const std::string &key) const { return find(key) != nullptr; }

    const json_value &operator[](const std::string &key) const {
        const json_value *found = find(key);
        if (found == nullptr) fail("missing key \"" + key + "\"");
        return *found;
    }
    const json_value &operator[](const char *key) const { return (*this)[std::string(key)]; }

private:
    explicit json_value(kind k) : kind_(k) {}

    [[noreturn]] static void fail(const std::string &why) {
        throw std::runtime_error("json: " + why);
    }

    void expect(kind wanted, const char *what) const {
        if (kind_ != wanted) fail(std::string("value is not ") + what);
    }

    // Accepts an optional minus and then decimal digits to the end, so "-12" passes while "+5" and
    // "1e3" do not. Without the length test an empty text or a lone minus would pass, since the
    // loop would have nothing to check.
    bool is_integer_text() const {
        std::size_t start = (!text_.empty() && text_[0] == '-') ? 1 : 0;
        if (start == text_.size()) return false;
        for (std::size_t i = start; i < text_.size(); ++i)
            if (text_[i] < '0' || text_[i] > '9') return false;
        return true;
    }

    // Decides which of the fields below is meaningful; text_ serves both numbers and strings.
    kind kind_ = kind::null;
    bool boolean_ = false;
    std::string text_;
    // A vector member may name an element type that is still incomplete, which is what lets a
    // value contain values.
    std::vector<json_value> items_;
    std::vector<std::pair<std::string, json_value>> members_;
};

namespace detail {

// Recursive-descent parser over one string, with at_ as the cursor its parse methods share. Tokens
// are reached through peek(), which skips space first; code that reads inside a token indexes
// text_ directly, so space there is kept or refused. An error throws, and the partly built value
// is dropped with it.
class json_parser {
public:
    explicit json_parser(const std::string &text) : text_(text) {}

    // Reads one value and then insists on the end of the text, so "1 2" fails at offset 2.
    json_value parse_document() {
        json_value value = parse_value();
        skip_space();
        if (at_ != text_.size()) fail("trailing characters");
        return value;
    }

private:
    [[noreturn]] void fail(const std::string &why) const {
        throw std::runtime_error("json: " + why + " at offset " + std::to_string(at_));
    }

    void skip_space() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' ||
                                      text_[at_] == '\r' || text_[at_] == '\t'))
            ++at_;
    }

    // Does not consume the character it returns. It throws at the end of the text, so callers need
    // no bounds check of their own.
    char peek() {
        skip_space();
        if (at_ == text_.size()) fail("unexpected end of input");
        return text_[at_];
    }

    void expect_char(char c) {
        if (peek() != c) fail(std::string("expected '") + c + "'");
        ++at_;
    }

    // Compares from at_ without skipping space, relying on parse_value having peeked. What follows
    // the word is not checked here: a lone "truex" fails later, as trailing characters.
    void expect_word(const char *word) {
        for (const char *p = word; *p != '\0'; ++p, ++at_)
            if (at_ >= text_.size() || text_[at_] != *p) fail(std::string("expected ") + word);
    }

    json_value parse_value() {
        const char c = peek();
        if (c == '{') return parse_object();
        if (c == '[') return parse_array();
        if (c == '"') return json_value::make_string(parse_string());
        // The comma operator runs the check first, so the value is built only if the whole word
        // matched.
        if (c == 't') return expect_word("true"), json_value::make_bool(true);
        if (c == 'f') return expect_word("false"), json_value::make_bool(false);
        if (c == 'n') return expect_word("null"), json_value();
        if (c == '-' || (c >= '0' && c <= '9')) return parse_number();
        fail("unexpected character");
    }

    json_value parse_object() {
        expect_char('{');
        std::vector<std::pair<std::string, json_value>> members;
        // An empty object is handled before the loop, because the loop demands a key each time
        // round. That also makes {"a":1,} fail, as a comma must be followed by a key.
        if (peek() == '}') return ++at_, json_value::make_object(std::move(members));
        for (;;) {
            if (peek() != '"') fail("expected a key");
            std::string key = parse_string();
            expect_char(':');
            members.emplace_back(std::move(key), parse_value());
            if (peek() == ',') {
                ++at_;
                continue;
            }
            expect_char('}');
            return json_value::make_object(std::move(members));
        }
    }

    json_value parse_array() {
        expect_char('[');
        std::vector<json_value> items;
        // Needed for [] because the loop starts by reading an element; [1,] fails in parse_value,
        // which has no case for a closing bracket.
        if (peek() == ']') return ++at_, json_value::make_array(std::move(items));
        for (;;) {
            items.push_back(parse_value());
            if (peek() == ',') {
                ++at_;
                continue;
            }
            expect_char(']');
            return json_value::make_array(std::move(items));
        }
    }

    // Gathers the run of digits, signs, dots and exponent letters without checking its shape;
    // as_u64 and as_i64 apply the strict test when the number is read. So 1.5 parses here but
    // throws from as_u64.
    json_value parse_number() {
        const std::size_t start = at_;
        if (text_[at_] == '-') ++at_;
        while (at_ < text_.size() &&
               (std::isdigit(static_cast<unsigned char>(text_[at_])) || text_[at_] == '.' ||
                text_[at_] == 'e' || text_[at_] == 'E' || text_[at_] == '+' || text_[at_] == '-'))
            ++at_;
        if (at_ == start || (at_ == start + 1 && text_[start] == '-')) fail("bad number");
        return json_value::make_number(text_.substr(start, at_ - start));
    }

    // Plain characters are copied byte by byte, so UTF-8 in the source passes through unchanged,
    // and escapes are decoded as they are met.
    std::string parse_string() {
        expect_char('"');
        std::string out;
        for (;;) {
            if (at_ >= text_.size()) fail("unterminated string");
            const char c = text_[at_++];
            if (c == '"') return out;
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (at_ >= text_.size()) fail("unterminated escape");
            const char e = text_[at_++];
            switch (e) {
                case '"':
                case '\\':
                case '/': out.push_back(e); break;
                case 'b': out.push_back('\b'); break;
                case 'f': out.push_back('\f'); break;
                case 'n': out.push_back('\n'); break;
                case 'r': out.push_back('\r'); break;
                case 't': out.push_back('\t'); break;
                case 'u': append_utf8(out, parse_code_point()); break;
                default: fail("bad escape");
            }
        }
    }

    std::uint32_t parse_hex4() {
        if (at_ + 4 > text_.size()) fail("short \\u escape");
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[at_++];
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= c - '0';
            else if (c >= 'a' && c <= 'f')
                value |= c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                value |= c - 'A' + 10;
            else
                fail("bad \\u escape");
        }
        return value;
    }

    // Called after the u of an escape. Characters beyond 0xFFFF arrive as two escapes, a high and
    // a low half of 10 bits each. For the units d83d and de00 the sum is 0x10000 + (0x3d << 10) +
    // 0x200 = 0x1f600.
    std::uint32_t parse_code_point() {
        std::uint32_t unit = parse_hex4();
        if (unit >= 0xD800 && unit < 0xDC00 && at_ + 1 < text_.size() && text_[at_] == '\\' &&
            text_[at_ + 1] == 'u') {
            at_ += 2;
            const std::uint32_t low = parse_hex4();
            if (low < 0xDC00 || low >= 0xE000) fail("bad surrogate pair");
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        return unit;
    }

    // Picks the length by range, then writes a lead byte and six bits per continuation byte: 0xe9
    // gives c3 a9, 0x20ac gives e2 82 ac, and 0x1f600 gives f0 9f 98 80.
    static void append_utf8(std::string &out, std::uint32_t cp) {
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }

    // A reference, not a copy: the text must outlive the parser.
    const std::string &text_;
    std::size_t at_ = 0;
};

}  // namespace detail

inline json_value parse_json(const std::string &text) {
    return detail::json_parser(text).parse_document();
}

inline json_value load_json(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("json: cannot open " + path);
    std::ostringstream contents;
    // An empty file leaves contents empty, and the parser then reports an unexpected end of input.
    contents << file.rdbuf();
    return parse_json(contents.str());
}

#ifdef ZOQ_TEST_DATA
// Path of a file under tests/data, e.g. data_path("vectors/rng.json").
inline std::string data_path(const std::string &relative) {
    return std::string(ZOQ_TEST_DATA) + "/" + relative;
}
#endif

// "00ff..." (byte 0 first) to bytes.
inline std::vector<std::uint8_t> hex_bytes(const std::string &hex) {
    if (hex.size() % 2 != 0) throw std::runtime_error("hex: odd length: " + hex);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        std::size_t used = 0;
        const unsigned long byte = std::stoul(hex.substr(i, 2), &used, 16);
        // stoul stops at the first character that is no hex digit, so "0g" converts but uses only
        // 1 of its 2 characters.
        if (used != 2) throw std::runtime_error("hex: bad digit in " + hex);
        bytes.push_back(static_cast<std::uint8_t>(byte));
    }
    return bytes;
}

// A 32-byte seed; `bytes` binds to the module's `const std::uint8_t (&)[32]`.
struct seed_bytes {
    // Wrapped in a struct because a function cannot return a bare array.
    std::uint8_t bytes[32];
};

// A 32-byte seed written as 64 hex digits, byte 0 first.
inline seed_bytes hex_seed(const std::string &hex) {
    const std::vector<std::uint8_t> bytes = hex_bytes(hex);
    if (bytes.size() != 32) throw std::runtime_error("hex: a seed needs 32 bytes: " + hex);
    seed_bytes seed{};
    for (std::size_t i = 0; i < 32; ++i) seed.bytes[i] = bytes[i];
    return seed;
}

// A 64-bit number written as (up to) 16 hex digits, most significant first.
inline std::uint64_t hex_u64(const std::string &hex) {
    // Sixteen hex digits fill 64 bits exactly, so the length test also keeps stoull from
    // overflowing. Shorter text is read as a plain number, so "ff" is 255.
    if (hex.empty() || hex.size() > 16) throw std::runtime_error("hex: bad 64-bit value: " + hex);
    std::size_t used = 0;
    const unsigned long long value = std::stoull(hex, &used, 16);
    if (used != hex.size()) throw std::runtime_error("hex: bad digit in " + hex);
    return value;
}

}  // namespace zoq::test
