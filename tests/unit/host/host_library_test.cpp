// The reference host's own pieces: the DIMACS reader, the text forms of a
// track and a seed, and the allocation entry points' checks and statistics.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "library/dimacs_reader.h"
#include "library/host_allocator.h"
#include "library/input_error.h"
#include "library/text_forms.h"
#include "library/unit_propagation.h"
#include "zoq/plugin_abi.h"

namespace zoq_host_test {
namespace {

using zoq_host::cnf_formula;

// The name given here opens every message, which is why the expected texts below start with
// "test.cnf".
cnf_formula read_text(const std::string &text) {
    std::istringstream in(text);
    return zoq_host::read_dimacs(in, "test.cnf");
}

// No expected message contains "(accepted)", so input that is wrongly read without an error fails
// the comparison and shows up as such. Only input_error is caught; another exception fails the
// test by itself.
std::string failure_of(const std::string &text) {
    try {
        read_text(text);
    } catch (const zoq_host::input_error &error) {
        return error.what();
    }
    return "(accepted)";
}

TEST(DimacsReader, ReadsTheLayoutsSatUsersWrite) {
    // Clauses end at 0, not at a line's end: "1 -2", a comment and "3 0" make one clause, and -4
    // is closed on the next line. The 0 after % belongs to the trailer; counted as an empty
    // clause, it would make four clauses against the header's three.
    const cnf_formula formula = read_text(
        "c a comment\n"
        "p cnf 4  3 \n"
        " 1 -2\n"
        "c inside the clause section\n"
        "3 0 -4\r\n"
        "0\n"
        "2 0\n"
        "%\n"
        "0\n"
        "\n");
    EXPECT_EQ(formula.num_variables, 4u);
    const std::vector<std::vector<std::int32_t>> expected = {{1, -2, 3}, {-4}, {2}};
    EXPECT_EQ(formula.clause_lists(), expected);
}

// The counterpart of the trailer's 0 above: without a % in front, the second 0 ends a clause with
// no literals and counts towards the header's 2.
TEST(DimacsReader, ALoneZeroBeforeTheTrailerIsAnEmptyClause) {
    EXPECT_EQ(read_text("p cnf 1 2\n1 0\n0\n").clause_lists(),
              (std::vector<std::vector<std::int32_t>>{{1}, {}}));
}

TEST(DimacsReader, TheOriginalTrailerFileEqualsTheClassicFile) {
    const std::string data = ZOQ_TEST_DATA;
    const cnf_formula original =
        zoq_host::read_dimacs_file(data + "/satlib/uf20-01-original-trailer.cnf");
    const cnf_formula classic = zoq_host::read_dimacs_file(data + "/satlib/uf20-91/uf20-01.cnf");
    // Checking the counts on one side matters, because two files misread in the same way, for
    // instance as empty, would still compare equal.
    EXPECT_EQ(original.num_variables, 20u);
    EXPECT_EQ(original.clause_count(), 91u);
    EXPECT_EQ(original.clause_lists(), classic.clause_lists());
}

TEST(DimacsReader, MalformedInputNamesTheLine) {
    // An error names the line of its cause: a wrong clause count points at the header, an unclosed
    // clause at the line where it starts, not where input ends. A number of 21 digits is refused
    // by length alone, while 99999999999 is read and then found to be beyond the variables.
    const struct {
        // A std::string, not a char pointer, because one case holds a NUL byte. Its explicit
        // length of 16 is the header's 10 bytes plus the 6 of the second line; without it the text
        // would stop at the NUL. The long comment case is the letter c plus comment_line_limit
        // blanks, one byte over the limit.
        std::string text;
        const char *expected;  // a part of the message
    } cases[] = {
        {"", "test.cnf, line 1: end of input without a 'p cnf"},
        {"p cnf 2 1\n1 -0 0\n", "test.cnf, line 2: bad token '-0' (0 ends a clause"},
        {"p cnf 2 1\n1 -00 0\n", "test.cnf, line 2: bad token '-0'"},
        {std::string("p cnf 2 1\n1 \0 0\n", 16), "test.cnf, line 2: bad token '\\x00' (expected"},
        {"p cnf 2 1\n\x1b[2J 0\n", "test.cnf, line 2: bad token '\\x1b[2J'"},
        {"p cnf 2 1\n1 " + std::string(21, '1') + " 0\n",
         "test.cnf, line 2: a token longer than any number can be: '11111111111111111111...'"},
        {"p cnf " + std::string(21, '7') + " 1\n",
         "test.cnf, line 1: a token longer than any number"},
        {"p cnf 1 1\nc" + std::string(zoq_host::comment_line_limit, ' ') + "\n1 0\n",
         "test.cnf, line 2: a comment line longer than 1048576 bytes"},
        {"p cnf 2 1 9\n", "test.cnf, line 1: expected the header"},
        {"c only\n", "test.cnf, line 1: end of input without a 'p cnf"},
        {"1 2 0\n", "test.cnf, line 1: a clause before the 'p cnf"},
        {"p cnf 3\n", "test.cnf, line 1: expected the header"},
        {"p dnf 3 1\n1 0\n", "test.cnf, line 1: expected the header"},
        {"p cnf x 1\n", "test.cnf, line 1: bad variable count 'x'"},
        {"p cnf 3 -1\n", "test.cnf, line 1: bad clause count '-1'"},
        {"p cnf 3 1\n1 0\np cnf 3 1\n", "test.cnf, line 3: a second 'p' header"},
        {"p cnf 3 1\n1 x 0\n", "test.cnf, line 2: bad token 'x'"},
        {"p cnf 3 1\n1 +2 0\n", "test.cnf, line 2: bad token '+2'"},
        {"c\np cnf 3 1\n\n1 4 0\n", "test.cnf, line 4: literal 4 is beyond the 3 variables"},
        {"p cnf 3 1\n-4 0\n", "test.cnf, line 2: literal -4 is beyond"},
        {"p cnf 3 1\n99999999999 0\n", "test.cnf, line 2: literal 99999999999 is beyond"},
        {"p cnf 3 2\n1 0\n",
         "test.cnf, line 1: the header declares 2 clauses but the file holds 1"},
        {"p cnf 3 1\n1 0\n2 0\n",
         "test.cnf, line 1: the header declares 1 clauses but the file holds 2"},
        {"p cnf 3 2\n1 0\n2\n3\n", "test.cnf, line 3: the clause starting here is not ended by 0"},
        {"p cnf 3 1\n1 2\n%\n0\n", "test.cnf, line 2: the clause starting here is not ended by 0"},
        {"%\np cnf 3 0\n", "test.cnf, line 1: '%' before the"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_NE(failure_of(c.text).find(c.expected), std::string::npos) << failure_of(c.text);
    }
}

TEST(DimacsReader, TokensAndLinesAcrossReadBlocksReadAsAnywhere) {
    // Enough clauses of literals of every width that some token, line end
    // and comment straddle each boundary of the reader's blocks.
    std::string text = "p cnf 123456 30000\n";
    std::vector<std::vector<std::int32_t>> expected;
    for (std::int32_t i = 0; i < 30000; ++i) {
        // Widths run from 1 to 6 digits. The widest magnitude grows as 1, 11, 112, 1123, 11234,
        // 112345, which stays below the header's 123456 variables; a wider one would be refused as
        // out of range.
        const std::int32_t width = 1 + i % 6;
        std::int32_t magnitude = 1;
        for (std::int32_t w = 1; w < width; ++w) magnitude = magnitude * 10 + w % 10;
        // Signs alternate and the second literal cycles through 1 to 7. With the widths and the
        // layouts below, the pattern repeats only after 42 clauses, so tokens fall at shifting
        // offsets.
        expected.push_back({i % 2 == 0 ? magnitude : -magnitude, 1 + i % 7});
        // Every third clause has a comment line between its literals and its 0. The others end in
        // a blank, so a line can hold several clauses, and the text itself ends without a newline:
        // the last index, 29999, leaves 2 modulo 3.
        text += std::to_string(expected.back()[0]) + "  " + std::to_string(expected.back()[1]) +
                (i % 3 == 0 ? "\nc a comment\n0\n" : " 0 ");
    }
    const cnf_formula formula = read_text(text);
    EXPECT_EQ(formula.clause_lists(), expected);
}

TEST(DimacsReader, TheFormulaMayTakeNoMoreThanTheMemoryLimit) {
    // Four bytes a literal and four a clause: "1 2 0" takes twelve.
    std::istringstream fits("p cnf 2 2\n1 2 0\n1 2 0\n");
    // Two clauses of twelve bytes need exactly 24, so a limit that is just met is accepted.
    EXPECT_EQ(zoq_host::read_dimacs(fits, "test.cnf", 24).clause_count(), 2u);
    std::istringstream beyond("p cnf 2 2\n1 2 0\n1 2 0\n");
    try {
        zoq_host::read_dimacs(beyond, "test.cnf", 23);
        FAIL() << "accepted";
    } catch (const zoq_host::input_error &error) {
        EXPECT_STREQ(error.what(),
                     "test.cnf, line 3: the instance needs more than the memory "
                     "limit of 23 bytes");
    }
}

TEST(DimacsReader, AFileThatCannotBeReadGivesTheSystemsReason) {
    // The two paths fail at different steps. A missing file fails on opening, while a directory
    // can be opened and reports its error only on the first read, so both steps need their own
    // check.
    const struct {
        std::string path;
        const char *expected;
    } cases[] = {
        {"/nonexistent/x.cnf",
         "/nonexistent/x.cnf: cannot open the file: No such file or directory"},
        {"/", "/: cannot read the file: Is a directory"},
    };
    for (const auto &c : cases) {
        try {
            zoq_host::read_dimacs_file(c.path);
            // Unlike FAIL(), this records the failure without leaving the test, so the remaining
            // paths are still tried.
            ADD_FAILURE() << c.path << " accepted";
        } catch (const zoq_host::input_error &error) {
            EXPECT_STREQ(error.what(), c.expected);
        }
    }
}

// A true result proves the formula unsatisfiable; false proves nothing. All four clauses over two
// variables are unsatisfiable together, yet give false because there is no unit to start from.
TEST(UnitPropagation, RefutesExactlyWhatPropagationFromTheUnitsRefutes) {
    struct propagation_case {
        const char *what;
        std::uint64_t num_variables;
        std::vector<std::vector<std::int32_t>> clauses;
        bool refuted;
    };
    // In the chain, 1 forces 2, 2 forces 3, and (-3 -1) is then false. In (-1 -1 2 2), the unit 1
    // leaves only the literal 2, although it is written twice, so counting unassigned entries
    // without merging repeats would miss the conflict with (-2). A clause holding both signs of a
    // variable can never become false or unit through it.
    const propagation_case cases[] = {
        {"nothing at all", 0, {}, false},
        {"an empty clause", 2, {{1, 2}, {}}, true},
        {"a unit and its complement", 1, {{1}, {-1}}, true},
        {"a chain of implications", 3, {{1}, {-1, 2}, {-2, 3}, {-3, -1}}, true},
        {"the same chain with a way out", 3, {{1}, {-1, 2}, {-2, 3, -1}}, false},
        {"a repeated literal is one literal", 2, {{1}, {-1, -1, 2, 2}, {-2}}, true},
        {"a tautology is never unit", 2, {{1}, {-1, 1}, {-1, 2}}, false},
        {"unsatisfiable without units", 2, {{1, 2}, {1, -2}, {-1, 2}, {-1, -2}}, false},
        {"a unit found twice", 2, {{1}, {1}, {-1, 2}}, false},
        {"a repeated complement is still a tautology", 1, {{-1}, {1, -1, -1}}, false},
    };
    for (const propagation_case &c : cases)
        EXPECT_EQ(zoq_host::refuted_by_unit_propagation(
                      zoq_host::cnf_formula(c.num_variables, c.clauses)),
                  c.refuted)
            << c.what;
}

TEST(LimitText, SizesAndSecondsAsTheCommandLineGivesThem) {
    // Suffixes are powers of 1024. 16777215T is (2^24 - 1) * 2^40, the largest whole number of T
    // in 64 bits; one more T is exactly 2^64 and appears among the refused texts.
    const struct {
        const char *text;
        std::uint64_t bytes;
    } sizes[] = {
        {"1", 1},
        {"65536", 65536},
        {"64K", 65536},
        {"512M", 512ull << 20},
        {"4G", 4ull << 30},
        {"2T", 2ull << 40},
        {"18446744073709551615", UINT64_MAX},
        {"16777215T", 16777215ull << 40},
    };
    for (const auto &c : sizes) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(zoq_host::parse_size(c.text, "--memory-limit"), c.bytes);
    }
    // Zero is refused with or without a suffix, and suffixes must be capitals. The last two texts
    // both mean 2^64: one overflows in the multiplication, the other already in its digits.
    for (const char *bad : {"", "0", "0K", "-1", "1.5G", "12X", "G", "4g", " 4G", "16777216T",
                            "18446744073709551616"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(zoq_host::parse_size(bad, "--memory-limit"), zoq_host::input_error);
    }
    // The text uses a unit only when it divides the size exactly: 6025M is no whole number of G,
    // and 1000 is no multiple of 1024.
    EXPECT_EQ(zoq_host::size_text(6025ull << 20), "6025M");
    EXPECT_EQ(zoq_host::size_text(1000), "1000");

    EXPECT_EQ(zoq_host::parse_seconds("10", "--time-limit"), 10.0);
    EXPECT_EQ(zoq_host::parse_seconds("2.5", "--time-limit"), 2.5);
    // The comparison is exact, so the parser must give the same nearest double as the compiler
    // does for 0.001.
    EXPECT_EQ(zoq_host::parse_seconds("0.001", "--time-limit"), 0.001);
    // Forms that a general floating-point parser takes, such as 1e3, inf and nan, are refused, as
    // is any trailing unit. 31536001 is 365 days and one second.
    for (const char *bad : {"", "0", "0.0", "-1", "abc", "1e3", "inf", "nan", "2.5s", "31536001"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(zoq_host::parse_seconds(bad, "--time-limit"), zoq_host::input_error);
    }
}

TEST(TrackText, ReadsBothKeysInEitherOrder) {
    // The variable count takes the full 64-bit range. The second parse below shows that a ratio of
    // 0 is valid and that the text form puts num_variables first.
    const auto track =
        zoq_host::parse_track("clause_ratio_permille=4267,num_variables=18446744073709551615");
    EXPECT_EQ(track.num_variables, UINT64_MAX);
    EXPECT_EQ(track.clause_ratio_permille, 4267u);
    EXPECT_EQ(
        zoq_host::track_text(zoq_host::parse_track("num_variables=5,clause_ratio_permille=0")),
        "num_variables=5,clause_ratio_permille=0");
}

TEST(TrackText, MalformedTextNamesTheExpectedForm) {
    // Both keys are required, each once and spelled exactly, with nothing else around them. The
    // values are plain digits: 18446744073709551616 is 2^64 and 4294967296 is 2^32, each the first
    // number too large for its field.
    const char *cases[] = {
        "",
        "num_variables=5",
        "clause_ratio_permille=4000",
        "num_variables=5,clause_ratio_permille=4000,",
        "num_variables=5;clause_ratio_permille=4000",
        "num_variables=5,num_variables=6,clause_ratio_permille=4000",
        "num_variables=5,clause_ratio_permille=4000,seed=1",
        "num_variables=-5,clause_ratio_permille=4000",
        "num_variables=+5,clause_ratio_permille=4000",
        "num_variables=5 ,clause_ratio_permille=4000",
        "num_variables=,clause_ratio_permille=4000",
        "num_variables=18446744073709551616,clause_ratio_permille=4000",
        "num_variables=5,clause_ratio_permille=4294967296",
        "Num_variables=5,clause_ratio_permille=4000",
    };
    for (const char *text : cases) {
        SCOPED_TRACE(text);
        try {
            zoq_host::parse_track(text);
            ADD_FAILURE() << "accepted";
        } catch (const zoq_host::input_error &error) {
            // Whatever the mistake, the message must show the expected form, so one text is
            // checked for all the cases.
            EXPECT_NE(std::string(error.what())
                          .find("expected a string of the form 'key=value,key=value'"),
                      std::string::npos)
                << error.what();
        }
    }
}

TEST(SeedText, SixtyFourHexDigitsByteZeroFirst) {
    // Eight digits and 56 zeros make the required 64. The capital A is accepted on input but comes
    // back in lower case, so text round-trips by value and not by spelling.
    const std::string text = "00ff10A0" + std::string(56, '0');
    const zoq_host::seed_bytes seed = zoq_host::parse_seed(text);
    EXPECT_EQ(seed[0], 0x00);
    EXPECT_EQ(seed[1], 0xff);
    EXPECT_EQ(seed[2], 0x10);
    EXPECT_EQ(seed[3], 0xa0);
    EXPECT_EQ(zoq_host::seed_text(seed), "00ff10a0" + std::string(56, '0'));
    // As a report's CSV writes it.
    EXPECT_EQ(zoq_host::parse_seed("0x" + text), seed);
    // The prefix must be a lower-case 0x followed by exactly 64 digits. The strings of 63 and 65
    // zeros consist of decimal digits only, so they must also be turned away as decimal numbers,
    // which they are for their leading zeros.
    for (const std::string &bad :
         {std::string(63, '0'), std::string(65, '0'), std::string(62, '0') + "0g",
          std::string(62, '0') + " 0", std::string(), "0X" + text, "0x" + text + "0",
          "0x" + text.substr(1)})
        EXPECT_THROW(zoq_host::parse_seed(bad), zoq_host::input_error) << bad;
}

// A decimal N is N's 8 bytes little-endian, then 24 zero bytes.
TEST(SeedText, DecimalNumberIsEightBytesLittleEndianThenZeros) {
    // 258 is 1 * 256 + 2, so its low byte 02 comes first and 01 second.
    const struct {
        const char *text;
        const char *bytes;  // the first eight bytes' hex; the rest are zero
    } cases[] = {
        {"0", "0000000000000000"},
        {"1", "0100000000000000"},
        {"42", "2a00000000000000"},
        {"258", "0201000000000000"},
        {"18446744073709551615", "ffffffffffffffff"},
    };
    // Sixteen digits from the table and 48 zeros give the full 64 of a seed's text.
    for (const auto &c : cases)
        EXPECT_EQ(zoq_host::seed_text(zoq_host::parse_seed(c.text)),
                  std::string(c.bytes) + std::string(48, '0'))
            << c.text;
    // A decimal has no sign and no leading zero, though "0" itself is valid. Numbers from 2^64 up
    // must be refused instead of wrapping round to some other seed, and 0x10 is no short form of a
    // hex seed.
    for (const char *bad : {"18446744073709551616", "-1", "+1", "042", "00", "1e3", "0x10", " 1",
                            "12345678901234567890123"})
        EXPECT_THROW(zoq_host::parse_seed(bad), zoq_host::input_error) << bad;
}

TEST(TextForms, WithoutControlsEscapesWhatATerminalActsOnAndKeepsUtf8) {
    // Each byte of a rejected sequence is escaped on its own. One literal is split before "2J"
    // because the compiler would otherwise read the 2 as another hex digit of \x9b.
    const struct {
        std::string text;
        // Tabs are kept in either mode; only the treatment of a newline depends on this flag.
        bool keep_newlines;
        std::string shown;
    } cases[] = {
        {"plain text, \\x1b stays", false, "plain text, \\x1b stays"},
        {"\x1b[2J\r\x07\x7f", false, "\\x1b[2J\\x0d\\x07\\x7f"},
        {"two\nlines\tand a tab", false, "two\\x0alines\tand a tab"},
        {"two\nlines", true, "two\nlines"},
        {"caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x98\x80", false,
         "caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x98\x80"},
        // C1 controls (U+009B is CSI), bytes that are no UTF-8, a cut
        // sequence, an overlong form and a surrogate.
        {"\xc2\x9b"
         "2J",
         false, "\\xc2\\x9b2J"},
        {"\xff\xfe", false, "\\xff\\xfe"},
        {"\xe2\x80", false, "\\xe2\\x80"},
        {"\xc0\xaf \xed\xa0\x80", false, "\\xc0\\xaf \\xed\\xa0\\x80"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(zoq_host::without_controls(c.text, c.keep_newlines), c.shown) << c.text;
    // What escaped() made is left as it is.
    const std::string escaped = zoq_host::escaped("a\x1b\\b\xff");
    // Text escaped early can thus pass through without_controls() again on its way out without
    // being escaped twice.
    EXPECT_EQ(zoq_host::without_controls(escaped), escaped);
}

TEST(HostAllocator, HonoursEveryAlignmentAndKeepsContentsAcrossReallocation) {
    for (std::uint64_t align = 1; align <= 4096; align *= 2) {
        SCOPED_TRACE("align " + std::to_string(align));
        // The size of 24 is no multiple of the larger alignments, and the allocator must cope with
        // that.
        auto *block = static_cast<std::uint8_t *>(zoq_alloc(24, align));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % align, 0u);
        // Values start at 1, so a byte lost to fresh zeroed memory is noticed.
        for (int i = 0; i < 24; ++i) block[i] = static_cast<std::uint8_t>(i + 1);
        // The caller passes the old size and alignment on every call, and they must match what the
        // block was last given. After this call the block's size is 5000, after the next one 3,
        // and the release has to say 3.
        block = static_cast<std::uint8_t *>(zoq_realloc(block, 24, align, 5000));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % align, 0u);
        for (int i = 0; i < 24; ++i) EXPECT_EQ(block[i], i + 1);
        block = static_cast<std::uint8_t *>(zoq_realloc(block, 5000, align, 3));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block[2], 3);
        zoq_dealloc(block, 3, align);

        auto *zeroed = static_cast<std::uint8_t *>(zoq_alloc_zeroed(100, align));
        ASSERT_NE(zeroed, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(zeroed) % align, 0u);
        for (int i = 0; i < 100; ++i) EXPECT_EQ(zeroed[i], 0);
        zoq_dealloc(zeroed, 100, align);
    }
}

// Blocks from about a megabyte up are mappings of their own: growing into
// one and shrinking out of it keeps the contents, and a fresh one is zeroed
// even where a released one was written all over.
TEST(HostAllocator, KeepsContentsAndZeroesAcrossTheLargeBlockSize) {
    constexpr std::uint64_t large = std::uint64_t{3} << 20;
    // The third alignment is 3 MiB plus 1 MiB, which is 4 MiB: a power of two, and larger than the
    // block itself.
    for (const std::uint64_t align : {std::uint64_t{1}, std::uint64_t{64}, large + (1u << 20)}) {
        SCOPED_TRACE("align " + std::to_string(align));
        // Into a large block, within large ones, and out again.
        const std::uint64_t sizes[] = {5000, large, large + 1, 5000};
        auto *block = static_cast<std::uint8_t *>(zoq_alloc(sizes[0], align));
        ASSERT_NE(block, nullptr);
        // Values run from 1 to 251 and are never zero. As 251 does not divide a page of 4096
        // bytes, contents moved by a whole page would be 80 steps out of pattern and not look
        // right by chance.
        for (int i = 0; i < 5000; ++i) block[i] = static_cast<std::uint8_t>(i % 251 + 1);
        for (int step = 1; step < 4; ++step) {
            block = static_cast<std::uint8_t *>(
                zoq_realloc(block, sizes[step - 1], align, sizes[step]));
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % align, 0u);
            // ASSERT stops at the first wrong byte, where EXPECT could report thousands.
            for (int i = 0; i < 5000; ++i) ASSERT_EQ(block[i], i % 251 + 1) << "step " << step;
            // Writing up to the last byte shows that the whole new size is usable. On the final
            // step the length is 5000 - 5000 = 0.
            std::memset(block + 5000, 0xee, sizes[step] - 5000);
        }
        zoq_dealloc(block, 5000, align);

        // Filled and released just before a zeroed request of the same size and alignment, so a
        // block handed out again without clearing would show 0xee.
        auto *dirty = static_cast<std::uint8_t *>(zoq_alloc(large, align));
        ASSERT_NE(dirty, nullptr);
        std::memset(dirty, 0xee, large);
        zoq_dealloc(dirty, large, align);
        auto *zeroed = static_cast<std::uint8_t *>(zoq_alloc_zeroed(large, align));
        ASSERT_NE(zeroed, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(zeroed) % align, 0u);
        // Counting first leaves one check instead of three million.
        std::uint64_t nonzero = 0;
        for (std::uint64_t i = 0; i < large; ++i) nonzero += zeroed[i] != 0;
        EXPECT_EQ(nonzero, 0u);
        zoq_dealloc(zeroed, large, align);
    }
    // An alignment beyond any address space is refused, whatever the size.
    for (const std::uint64_t size : {std::uint64_t{8}, std::uint64_t{1} << 40})
        EXPECT_EQ(zoq_alloc(size, std::uint64_t{1} << 62), nullptr);
}

TEST(HostAllocator, CountsLiveAndPeakBytes) {
    zoq_host::reset_allocation_statistics();
    // Blocks from elsewhere in the process may be live, so byte counts below are compared with
    // this reading. The counters of calls are compared directly, which relies on the reset.
    const auto start = zoq_host::read_allocation_statistics();
    void *a = zoq_alloc(100, 8);
    void *b = zoq_alloc_zeroed(50, 4);
    a = zoq_realloc(a, 100, 8, 30);
    auto now = zoq_host::read_allocation_statistics();
    // After shrinking, 30 + 50 = 80 bytes are live. The peak stays at 100 + 50 = 150, reached
    // before the reallocation; counting old and new block together would have given 180.
    EXPECT_EQ(now.live_bytes - start.live_bytes, 80);
    EXPECT_EQ(now.peak_live_bytes - start.live_bytes, 150);
    // A zeroed allocation counts as an allocation, while a reallocation has a counter of its own
    // and adds nothing here.
    EXPECT_EQ(now.allocations, 2u);
    EXPECT_EQ(now.reallocations, 1u);
    zoq_dealloc(a, 30, 8);
    zoq_dealloc(b, 50, 4);
    now = zoq_host::read_allocation_statistics();
    EXPECT_EQ(now.live_bytes, start.live_bytes);
    EXPECT_EQ(now.deallocations, 2u);
}

TEST(HostAllocator, FailsTheChosenRequestOnce) {
    zoq_host::reset_allocation_statistics();
    // Plain, zeroed and resizing requests share one count, so the third request is the zoq_realloc
    // below. The failure happens once, and the fourth request succeeds.
    zoq_host::fail_nth_allocation(3);
    void *first = zoq_alloc(8, 8);
    void *second = zoq_alloc_zeroed(8, 8);
    void *third = zoq_realloc(second, 8, 8, 16);  // fails: the old block stays valid
    void *fourth = zoq_alloc(8, 8);
    EXPECT_NE(first, nullptr);
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(third, nullptr);
    EXPECT_NE(fourth, nullptr);
    zoq_handle_alloc_error(16, 8);  // returns
    // An injected failure is counted when a request is refused, a handled one when
    // zoq_handle_alloc_error is called; the two are independent counters.
    const auto statistics = zoq_host::read_allocation_statistics();
    EXPECT_EQ(statistics.injected_failures, 1u);
    EXPECT_EQ(statistics.handled_failures, 1u);
    zoq_dealloc(first, 8, 8);
    // The failed reallocation left this block at its old size, so it is released as 8 bytes and
    // not 16.
    zoq_dealloc(second, 8, 8);
    zoq_dealloc(fourth, 8, 8);
}

// EXPECT_DEATH runs each block of code in a child process, so the abort and the unreleased memory
// stay there. The suite's name ending in DeathTest makes GoogleTest run it before the others.
TEST(HostAllocatorDeathTest, AbortsOnAMismatchedRelease) {
    EXPECT_DEATH(
        {
            void *block = zoq_alloc(16, 8);
            zoq_dealloc(block, 15, 8);
        },
        "size or alignment differs from the allocation");
    // Reallocation checks its old size and alignment too: the size of 16 is right here, and the
    // alignment of 4 against 8 is enough to abort.
    EXPECT_DEATH(
        {
            void *block = zoq_alloc(16, 8);
            zoq_realloc(block, 16, 4, 32);
        },
        "size or alignment differs from the allocation");
    // The pointer lies 16 bytes into a zeroed array, so a look at the memory just before it stays
    // inside the array and finds no sign of a live block. The message differs from the one for a
    // mismatched size.
    EXPECT_DEATH(
        {
            static std::uint64_t not_a_block[4] = {};
            zoq_dealloc(&not_a_block[2], 8, 8);
        },
        "not a live block of this allocator");
}

}  // namespace
}  // namespace zoq_host_test
