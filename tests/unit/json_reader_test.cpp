// The strict JSON reader: the conformance suite, the hyperparameter edge
// cases, the depth budget, the map it builds, and its clean-up on failure.
//
// This file brings its own allocation entry points, which count what the
// module holds (and can be told to fail), in place of the host's allocator:
// every parse, accepted or not, must hand back each block with the size it
// took it with.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "fault.h"
#include "json/reader.h"
#include "json/value.h"
#include "zoq/plugin_abi.h"

namespace {

// Feeds the reader handwritten documents, conformance files, cut or damaged texts and failing
// allocations, and checks both what it builds and what it gives back. The `zoq_` allocation
// functions below record each block in one shared ledger, which the fixture resets before each
// test. `parse` drops its result and then expects the ledger to be empty, so no object from
// `parse_accepted` may be alive when it is called. `parse_accepted` instead hands the object to
// the test, which looks into it through `member_of` and `as_string`.
struct allocation_ledger {
    std::map<void *, std::uint64_t> live;  // block -> size it was taken with
    // Counts releases of a block the ledger does not know, or with a size other than the one it
    // was taken with.
    std::uint64_t mismatched_releases = 0;
    // Requests made so far, the refused one included.
    std::uint64_t allocations = 0;
    // Counted from zero, so 0 refuses the first request. Just that one request fails and later
    // ones succeed again; the default is out of reach in practice.
    std::uint64_t fail_at = UINT64_MAX;  // allocation number that returns null
};

allocation_ledger &ledger() {
    // Built on first use, so an allocation made during static initialization would already find it
    // ready.
    static allocation_ledger instance;
    return instance;
}

void *take_block(std::uint64_t size, std::uint64_t align) {
    allocation_ledger &book = ledger();
    // The number before the increment is compared, and the count moves on even when the request is
    // refused; otherwise each later request would fail as well.
    if (book.allocations++ == book.fail_at) return nullptr;
    // The size is rounded up to a multiple of the alignment, as `aligned_alloc` may require: 10
    // bytes at alignment 8 become 16. The ledger still records 10, the size the release must name.
    void *block = std::aligned_alloc(align, (size + align - 1) / align * align);
    book.live[block] = size;
    return block;
}

void give_back(void *block, std::uint64_t size) {
    allocation_ledger &book = ledger();
    auto found = book.live.find(block);
    // The test for `end()` comes first, as `found->second` cannot be read for an unknown block.
    if (found == book.live.end() || found->second != size) ++book.mismatched_releases;
    // A block released with the wrong size is erased all the same, so it counts once as a mismatch
    // and not again as a block still held.
    if (found != book.live.end()) book.live.erase(found);
    std::free(block);
}

}  // namespace

extern "C" {
void *zoq_alloc(uint64_t size, uint64_t align) { return take_block(size, align); }
void *zoq_alloc_zeroed(uint64_t size, uint64_t align) {
    void *block = take_block(size, align);
    // A refused request gives null here as well, which must not reach `memset`.
    if (block != nullptr) std::memset(block, 0, size);
    return block;
}
// Moves the contents on each successful call, even when shrinking, so a caller that holds on to
// the old pointer cannot get by because the block happened to stay in place.
void *zoq_realloc(void *block, uint64_t old_size, uint64_t align, uint64_t new_size) {
    void *moved = take_block(new_size, align);
    // On failure the old block stays live and remains the caller's to release, as with the C
    // library's `realloc`.
    if (moved == nullptr) return nullptr;
    // Copies the smaller of the two sizes: growing from 16 to 32 copies 16 bytes, and so does
    // shrinking from 32 to 16.
    std::memcpy(moved, block, old_size < new_size ? old_size : new_size);
    // Releasing through the ledger also checks the `old_size` the caller claims.
    give_back(block, old_size);
    return moved;
}
// The alignment is ignored, since `std::free` does not need it.
void zoq_dealloc(void *block, uint64_t size, uint64_t) { give_back(block, size); }
// Returns without ending the process, which would cut the test of failed allocations short.
void zoq_handle_alloc_error(uint64_t, uint64_t) {}
}

namespace {

using zoq::json::kind;
using zoq::json::object;
using zoq::json::value;

// Marks a fault about the text itself. The tests use it to tell a rejected document from a fault
// with another cause, such as a failed allocation.
constexpr std::string_view unwrap_prefix = "called `Result::unwrap()` on an `Err` value: ";

const std::uint8_t *bytes_of(std::string_view text) {
    return reinterpret_cast<const std::uint8_t *>(text.data());
}

// Goes by the size and not by a terminator, so a NUL byte inside a key or string is kept.
std::string as_string(const zoq::vec<std::uint8_t> &bytes) {
    return std::string(reinterpret_cast<const char *>(bytes.data()), bytes.size());
}

struct outcome {
    bool accepted;
    std::string message;  // the fault's, when rejected
};

// Parses and drops the result; the module must then hold nothing.
outcome parse(std::string_view text) {
    outcome result{true, {}};
    try {
        // `parsed` is destroyed at the end of the `try` block, before the ledger is looked at;
        // declared outside, its blocks would be reported as still held.
        object parsed = zoq::json::parse_object_or_fault(bytes_of(text), text.size());
    } catch (const zoq::fault &raised) {
        // The message is copied into the outcome, as the fault is gone once the handler ends.
        result = {false, raised.what()};
    }
    EXPECT_TRUE(ledger().live.empty()) << ledger().live.size() << " blocks still held";
    // The count runs on from the start of the test, so one mismatch shows again in each later
    // `parse` until the ledger is reset.
    EXPECT_EQ(ledger().mismatched_releases, 0u);
    return result;
}

object parse_accepted(std::string_view text) {
    try {
        return zoq::json::parse_object_or_fault(bytes_of(text), text.size());
    } catch (const zoq::fault &raised) {
        // Records a failure without ending the test, which goes on with an empty object; a later
        // `member_of` on it then throws.
        ADD_FAILURE() << "rejected: " << raised.what();
        return object{};
    }
}

const value &member_of(const object &map, std::string_view key) {
    const value *found = map.find(bytes_of(key), key.size());
    // Throwing makes the test fail with the key's name, where going on would dereference null. The
    // returned reference is valid only as long as `map` is.
    if (found == nullptr) throw std::runtime_error("no member " + std::string(key));
    return *found;
}

std::string read_file(const std::filesystem::path &path) {
    // Binary mode keeps line endings and odd bytes just as the suite has them.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool starts_with_object(std::string_view text) {
    // Skips only the four whitespace characters of JSON; an empty text or one opening with a byte
    // order mark does not count as an object.
    std::size_t first = text.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && text[first] == '{';
}

std::string repeated(std::string_view piece, int count) {
    std::string result;
    for (int i = 0; i < count; ++i) result += piece;
    return result;
}

// An object holding arrays nested so that `levels` counts the outer object.
std::string nested_arrays(int levels) {
    // Three levels give {"a":[[]]}, the object and two arrays. `levels` must be at least 2, as 1
    // would leave the member without a value.
    return "{\"a\":" + repeated("[", levels - 1) + repeated("]", levels - 1) + "}";
}

// `levels` objects, each the only member of the one around it.
std::string nested_objects(int levels) {
    // Three levels give {"a":{"a":{}}}, and one level is just {}.
    return repeated("{\"a\":", levels - 1) + "{}" + repeated("}", levels - 1);
}

class JsonReader : public ::testing::Test {
protected:
    // Sets the counts back to zero and turns off a failure an earlier test asked for. No block may
    // be live at this point, or its later release would count as a mismatch.
    void SetUp() override { ledger() = allocation_ledger{}; }
};

struct suite_file {
    std::string name;
    std::string text;
};

const std::vector<suite_file> &conformance_suite() {
    // Read once and shared by both suite tests. The directory's order is unspecified, and neither
    // test depends on it.
    static const std::vector<suite_file> files = [] {
        const std::filesystem::path directory =
            std::filesystem::path(ZOQ_TEST_DATA) / "json-suite" / "test_parsing";
        std::vector<suite_file> read;
        for (const auto &entry : std::filesystem::directory_iterator(directory))
            read.push_back({entry.path().filename().string(), read_file(entry.path())});
        return read;
    }();
    return files;
}

TEST_F(JsonReader, ConformanceSuiteAsDocuments) {
    // With no files the loop would pass without checking anything.
    ASSERT_FALSE(conformance_suite().empty());
    bool saw_accepted_object = false;
    for (const suite_file &file : conformance_suite()) {
        SCOPED_TRACE(file.name);
        const outcome result = parse(file.text);
        // The entry point takes only an object at the top, so a valid file holding, say, an array
        // belongs in the branch below and must be rejected along with the invalid ones.
        if (file.name.starts_with("y_") && starts_with_object(file.text)) {
            EXPECT_TRUE(result.accepted) << result.message;
            saw_accepted_object = true;
        } else if (file.name.starts_with("y_") || file.name.starts_with("n_")) {
            EXPECT_FALSE(result.accepted);
            EXPECT_TRUE(result.message.starts_with(unwrap_prefix)) << result.message;
        }
        // i_ files: either outcome, as long as nothing crashes or leaks.
    }
    // Guards against a run in which no file took the accepting branch.
    EXPECT_TRUE(saw_accepted_object);
}

// Most suite files hold an array, which a document rejects at its first
// byte; as the value of a member they reach every part of the grammar.  No
// n_ file becomes valid by being wrapped so.
TEST_F(JsonReader, ConformanceSuiteAsMemberValues) {
    ASSERT_FALSE(conformance_suite().empty());
    for (const suite_file &file : conformance_suite()) {
        SCOPED_TRACE(file.name);
        // A file holding [1] becomes {"v":[1]}, so its array is now read as a member's value.
        const outcome result = parse("{\"v\":" + file.text + "}");
        if (file.name.starts_with("y_")) EXPECT_TRUE(result.accepted) << result.message;
        if (file.name.starts_with("n_")) EXPECT_FALSE(result.accepted);
    }
}

struct rejected_case {
    const char *name;
    // A view carries its length, which lets a case contain a NUL byte.
    std::string_view text;
    const char *description;  // what follows the unwrap prefix
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes.
void PrintTo(const rejected_case &rejected, std::ostream *out) { *out << rejected.name; }

class JsonReaderRejects : public JsonReader, public ::testing::WithParamInterface<rejected_case> {};

TEST_P(JsonReaderRejects, WithDescription) {
    const outcome result = parse(GetParam().text);
    ASSERT_FALSE(result.accepted);
    // Compares the whole message, so a change of wording or a position off by one fails.
    EXPECT_EQ(result.message, std::string(unwrap_prefix) + GetParam().description);
}

using namespace std::string_view_literals;

// Columns count bytes from 1, and a newline starts the next line at column 0. In {"a" 1} the 1 is
// byte 6, hence column 6; at the end of the text the column is that of the last byte read. Bad
// UTF-8 is reported at the first byte of its sequence, a lone surrogate only at the byte after its
// escape. The NUL case needs the `sv` suffix: as a plain C string it would end after the 1 and
// test a missing brace instead.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, JsonReaderRejects,
    ::testing::Values(
        rejected_case{"empty_text", "", "EOF while parsing a value at line 1 column 0"},
        rejected_case{"only_whitespace", " \t\r\n", "EOF while parsing a value at line 2 column 0"},
        rejected_case{"array", "[]", "invalid type: sequence, expected a map at line 1 column 1"},
        rejected_case{"null", "null", "invalid type: null, expected a map at line 1 column 1"},
        rejected_case{"number", " 5", "invalid type: number, expected a map at line 1 column 2"},
        rejected_case{"string", "\"a\"", "invalid type: string, expected a map at line 1 column 1"},
        rejected_case{"byte_order_mark", "\xEF\xBB\xBF{}",
                      "invalid type: not a JSON value, expected a map at line 1 column 1"},
        rejected_case{"space_and_letter", "{} x", "trailing characters at line 1 column 4"},
        rejected_case{"two_objects", "{}{}", "trailing characters at line 1 column 3"},
        rejected_case{"form_feed_after", "{}\f", "trailing characters at line 1 column 3"},
        rejected_case{"missing_closing_brace", "{\"a\":1",
                      "EOF while parsing an object at line 1 column 6"},
        rejected_case{"missing_value", "{\"a\":}", "expected value at line 1 column 6"},
        rejected_case{"missing_colon", "{\"a\" 1}", "expected `:` at line 1 column 6"},
        rejected_case{"unquoted_key", "{a:1}", "key must be a string at line 1 column 2"},
        rejected_case{"trailing_comma", "{\"a\":1,}", "trailing comma at line 1 column 8"},
        rejected_case{"array_without_comma", "{\"a\":[1 2]}",
                      "expected `,` or `]` at line 1 column 9"},
        rejected_case{"leading_zero", "{\"a\":01}", "invalid number at line 1 column 7"},
        rejected_case{"plus_sign", "{\"a\":+1}", "expected value at line 1 column 6"},
        rejected_case{"trailing_dot", "{\"a\":1.}", "invalid number at line 1 column 8"},
        rejected_case{"empty_exponent", "{\"a\":1e}", "invalid number at line 1 column 8"},
        rejected_case{"bad_literal", "{\"a\":nul}", "expected ident at line 1 column 9"},
        rejected_case{"raw_tab_in_string", "{\"a\":\"\t\"}",
                      "control character (\\u0000-\\u001F) found while parsing a string"
                      " at line 1 column 7"},
        rejected_case{"unknown_escape", "{\"a\":\"\\x\"}", "invalid escape at line 1 column 8"},
        rejected_case{"lone_leading_surrogate", "{\"a\":\"\\uD800\"}",
                      "lone leading surrogate in hex escape at line 1 column 13"},
        rejected_case{"lone_trailing_surrogate", "{\"a\":\"\\uDC00\"}",
                      "lone trailing surrogate in hex escape at line 1 column 13"},
        rejected_case{"overlong_encoding", "{\"a\":\"\xC0\x80\"}",
                      "invalid unicode code point at line 1 column 7"},
        rejected_case{"encoded_surrogate", "{\"a\":\"\xED\xA0\x80\"}",
                      "invalid unicode code point at line 1 column 7"},
        rejected_case{"beyond_unicode", "{\"a\":\"\xF4\x90\x80\x80\"}",
                      "invalid unicode code point at line 1 column 7"},
        rejected_case{"truncated_sequence", "{\"a\":\"\xE2\x82\"}",
                      "invalid unicode code point at line 1 column 7"},
        rejected_case{"unterminated_string", "{\"a\":\"abc",
                      "EOF while parsing a string at line 1 column 9"},
        rejected_case{"nul_outside_string", "{\"a\":1\0}"sv,
                      "expected `,` or `}` at line 1 column 7"},
        rejected_case{"error_on_second_line", "{\n  \"a\" 1}", "expected `:` at line 2 column 7"}),
    [](const ::testing::TestParamInfo<rejected_case> &info) {
        // GoogleTest puts this in the test's name, so case names must be unique and made of
        // letters, digits and underscores.
        return std::string(info.param.name);
    });

TEST_F(JsonReader, AcceptsTheHyperparameterEdgeCases) {
    EXPECT_EQ(parse_accepted("{}").size(), 0u);

    const object padded = parse_accepted(" \t{\"seed\":7}\r\n");
    ASSERT_EQ(padded.size(), 1u);
    EXPECT_EQ(as_string(member_of(padded, "seed").number_text()), "7");

    const object repeated_key = parse_accepted("{\"a\":1,\"a\":2}");
    ASSERT_EQ(repeated_key.size(), 1u);
    EXPECT_EQ(as_string(member_of(repeated_key, "a").number_text()), "2");
}

TEST_F(JsonReader, LaterDuplicateReplacesAnyKindOfValue) {
    // The kept value differs in kind from the one it replaces: an array with an object inside
    // gives way to a string, and true to null.
    const object map = parse_accepted(R"({"a":[1,{"b":"x"}],"z":true,"a":"last","z":null})");
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(as_string(member_of(map, "a").string_bytes()), "last");
    EXPECT_EQ(member_of(map, "z").kind(), kind::null);
}

TEST_F(JsonReader, TheMemberKeptRemembersThatItsKeyWasRepeated) {
    // The map keeps the last value either way; the member says that its key
    // came more than once, and so does a nested object's.
    const object map = parse_accepted(
        R"({"b":1,"a":1,"c":{"x":1,"y":2,"x":3},"a":2,"d":0,"b":2,"b":3,"a\u0000":1})");
    auto repeated_keys = [](const object &members) {
        std::vector<std::string> keys;
        // Iteration goes in key order, so the list is a, b although b comes first in the text, and
        // b appears once although it came three times. The key made of a and a NUL is a key of its
        // own and not a repeat of a; c is not marked for the repeat inside its object.
        for (const auto &entry : members)
            if (entry.repeated()) keys.push_back(as_string(entry.key));
        return keys;
    };
    EXPECT_EQ(repeated_keys(map), (std::vector<std::string>{"a", "b"}));
    ASSERT_NE(map.first_repeated(), nullptr);
    EXPECT_EQ(as_string(map.first_repeated()->key), "a");
    const object &nested = member_of(map, "c").object_members();
    EXPECT_EQ(repeated_keys(nested), std::vector<std::string>{"x"});
    EXPECT_EQ(as_string(member_of(nested, "x").number_text()), "3");
    EXPECT_EQ(parse_accepted(R"({"a":1})").first_repeated(), nullptr);
    EXPECT_EQ(parse_accepted(R"({"a":1,"b":2})").first_repeated(), nullptr);
}

TEST_F(JsonReader, ManyKeysInAnyOrderKeepTheLastOfEachKey) {
    // Every key twice, the second time with its final value, in descending
    // and in interleaved order.
    constexpr int count = 2000;
    // Starting at 10000 gives each number five digits, so the byte order of the keys is their
    // numeric order, which the final loop relies on.
    auto key = [](int i) { return "k" + std::to_string(10000 + i); };
    std::string descending = "{", interleaved = "{";
    for (int i = count - 1; i >= 0; --i) descending += "\"" + key(i) + "\":0,";
    for (int i = count - 1; i >= 0; --i)
        descending += "\"" + key(i) + "\":" + std::to_string(i) + ",";
    // Even steps take key i and odd ones key count - i: 0, 1999, 2, 1997 and so on. As `count` is
    // even, odd steps give odd keys, so each key is taken exactly once per round; an odd `count`
    // would miss some and double others.
    for (int i = 0; i < count; ++i)
        interleaved += "\"" + key(i % 2 == 0 ? i : count - i) + "\":0,\"" +
                       key(i % 2 == 0 ? i : count - i) +
                       "\":" + std::to_string(i % 2 == 0 ? i : count - i) + ",";
    // Turns the comma after the last member into the closing brace, as a trailing comma would be
    // rejected.
    descending.back() = '}';
    interleaved.back() = '}';
    for (const std::string &text : {descending, interleaved}) {
        const object map = parse_accepted(text);
        // The size shows that the duplicates were merged; the loop then shows that each key kept
        // its second value and stands in its place.
        ASSERT_EQ(map.size(), static_cast<std::uint64_t>(count));
        int i = 0;
        for (const auto &entry : map) {
            ASSERT_EQ(as_string(entry.key), key(i));
            ASSERT_EQ(as_string(entry.item.number_text()), std::to_string(i));
            ++i;
        }
    }
}

TEST_F(JsonReader, MembersAreOrderedByKeyBytes) {
    const object map =
        parse_accepted("{\"b\":1,\"\xC3\xA9\":2,\"ab\":3,\"\":4,\"a\":5,\"B\":6,\"a\\u0000\":7}");
    std::vector<std::string> keys;
    for (const auto &entry : map) keys.push_back(as_string(entry.key));
    // Bytes compare as unsigned, so 0xC3 comes after b; as signed chars it would sort before the
    // letters. A key comes before the longer keys it begins, hence a, then a with a NUL, then ab.
    // The explicit length 2 keeps that NUL in the expected string.
    const std::vector<std::string> expected = {"",   "B", "a",       std::string("a\0", 2),
                                               "ab", "b", "\xC3\xA9"};
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(map.find(bytes_of("c"), 1), nullptr);
    // "ab" is in the map, but a key that is only the beginning of the one sought is no match.
    EXPECT_EQ(map.find(bytes_of("abc"), 3), nullptr);
}

TEST_F(JsonReader, BuildsEveryKindOfValue) {
    const object map = parse_accepted(
        R"({"t":true,"f":false,"n":null,"i":-0,"r":12.5e-3,)"
        R"("huge":1e999999999999999999,"long":123456789012345678901234567890,)"
        R"("s":"tab\tquote\" slash\/ \u00e9\u20AC\uD834\uDD1E","list":[1,[],{}],"map":{"k":"v"}})");
    EXPECT_TRUE(member_of(map, "t").as_boolean());
    EXPECT_FALSE(member_of(map, "f").as_boolean());
    EXPECT_EQ(member_of(map, "n").kind(), kind::null);
    EXPECT_EQ(as_string(member_of(map, "i").number_text()), "-0");
    EXPECT_EQ(as_string(member_of(map, "r").number_text()), "12.5e-3");
    // Numbers keep the text they were written with, so an exponent far beyond a double is no error
    // here, and -0 keeps its sign.
    EXPECT_EQ(as_string(member_of(map, "huge").number_text()), "1e999999999999999999");
    EXPECT_EQ(as_string(member_of(map, "long").number_text()), "123456789012345678901234567890");
    // The surrogate pair D834 DD1E joins into one code point: 0x10000 + 0x34 * 0x400 + 0x11E =
    // 0x1D11E, which is F0 9D 84 9E in UTF-8.
    EXPECT_EQ(as_string(member_of(map, "s").string_bytes()),
              "tab\tquote\" slash/ \xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E");
    const zoq::vec<value> &list = member_of(map, "list").array_items();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1].kind(), kind::array);
    EXPECT_EQ(list[2].object_members().size(), 0u);
    const object &inner = member_of(map, "map").object_members();
    EXPECT_EQ(as_string(member_of(inner, "k").string_bytes()), "v");
    // Asking a boolean for its number text raises a fault.
    EXPECT_THROW(member_of(map, "t").number_text(), zoq::fault);
}

TEST_F(JsonReader, DepthBudgetAllows127Levels) {
    const std::string limit = "recursion limit exceeded";
    // The outer object counts towards the budget, so 127 levels are that object and 126 arrays.
    // One more level, of arrays or of objects, is refused.
    EXPECT_TRUE(parse(nested_arrays(127)).accepted);
    EXPECT_TRUE(parse(nested_objects(127)).accepted);
    const outcome arrays = parse(nested_arrays(128));
    EXPECT_FALSE(arrays.accepted);
    EXPECT_NE(arrays.message.find(limit), std::string::npos) << arrays.message;
    const outcome objects = parse(nested_objects(128));
    EXPECT_FALSE(objects.accepted);
    EXPECT_NE(objects.message.find(limit), std::string::npos) << objects.message;
    // Far deeper than any stack could follow: stopped by the budget.
    EXPECT_FALSE(parse(nested_arrays(1000000)).accepted);
}

TEST_F(JsonReader, FaultIsRaisedWhereTheCallerSays) {
    const std::source_location here = std::source_location::current();
    try {
        // `here` was taken on an earlier line, so a fault that reported the line of this call
        // instead would fail the comparison.
        zoq::json::parse_object_or_fault(bytes_of("[]"), 2, here);
        FAIL() << "accepted";
    } catch (const zoq::fault &raised) {
        EXPECT_EQ(raised.where().line(), here.line());
        EXPECT_EQ(raised.where().column(), here.column());
        EXPECT_STREQ(raised.where().file_name(), here.file_name());
    }
}

// A document touching every part of the reader, escapes and nesting included.
constexpr std::string_view rich_document =
    "{\"k\\u00e9y\": [true, false, null, -1.5E+3, \"s\\\"\\\\\\/\\b\\f\\n\\r\\t\"],"
    " \"\xE2\x82\xAC\": {\"x\": {}, \"y\": [[], \"\\uD834\\uDD1E\"]}, \"n\": 0}";

TEST_F(JsonReader, EveryProperPrefixIsRejected) {
    // The full text must be accepted first, or rejecting its prefixes would prove nothing.
    ASSERT_TRUE(parse(rich_document).accepted);
    // The document's last byte is its closing brace, so each shorter length leaves it open. Cuts
    // also fall inside escapes and multi-byte characters.
    for (std::size_t length = 0; length < rich_document.size(); ++length) {
        SCOPED_TRACE(length);
        EXPECT_FALSE(parse(rich_document.substr(0, length)).accepted);
    }
}

TEST_F(JsonReader, SingleByteDamageNeverCrashesOrLeaks) {
    // Structural characters, a NUL, a UTF-8 continuation byte without its lead, and 0xFF, which
    // never occurs in UTF-8.
    const char replacements[] = {'\0', '"', '\\', '{', ']', ',', '\x80', '\xFF'};
    for (std::size_t at = 0; at < rich_document.size(); ++at) {
        for (char replacement : replacements) {
            std::string damaged(rich_document);
            damaged[at] = replacement;
            // The outcome is not looked at, as some damage leaves a valid document, such as a
            // comma in place of a letter inside a string. The checks are those `parse` makes on
            // the ledger.
            parse(damaged);
        }
    }
}

TEST_F(JsonReader, FailedAllocationReleasesEverythingBuilt) {
    ledger().fail_at = UINT64_MAX;
    parse(rich_document);
    // The count of one undisturbed parse. The same text makes the same requests, so each number
    // below it is reached in the loop.
    const std::uint64_t needed = ledger().allocations;
    ASSERT_GT(needed, 0u);
    for (std::uint64_t failing = 0; failing < needed; ++failing) {
        SCOPED_TRACE(failing);
        // The count must start again at zero, as `fail_at` is a request's number within this one
        // parse. `parse` has already checked that nothing is held from the round before.
        ledger() = allocation_ledger{};
        ledger().fail_at = failing;
        const outcome result = parse(rich_document);
        EXPECT_FALSE(result.accepted);
        // A failed allocation must be reported as such and not pass for an error in the text.
        EXPECT_FALSE(result.message.starts_with(unwrap_prefix)) << result.message;
    }
}

}  // namespace
