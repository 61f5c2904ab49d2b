/*
 * Turns DIMACS CNF text into a cnf_formula, from a stream, a path or an open descriptor. The
 * descriptor route looks at the first bytes to choose a decoder, then sends each block,
 * decompressed if need be, to the parser; the stream route takes plain text only. The parser is a
 * state machine that keeps its place between blocks, so a token, comment or clause may be split
 * anywhere. Blocks must be fed in order and finish called once at the end, since only then can an
 * open clause or a wrong clause count be told. Errors leave as input_error exceptions.
 */
#include "library/dimacs_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "library/decompression.h"
#include "library/input_error.h"
#include "library/number_text.h"

namespace zoq_host {
namespace {

// The longest token a well-formed file holds: "-9223372036854775808" and
// 18446744073709551615 have 20 characters.
constexpr std::size_t longest_token = 20;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
bool ends_token(char c) { return c == '\n' || is_blank(c); }
// One comparison covers both ends of the range: a character below '0' wraps to a large unsigned
// value, so '/' gives 255 and is refused.
bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }
bool may_start_literal(char c) { return c == '-' || is_digit(c); }

// What the formula takes for each literal and each clause (formula.h).
constexpr std::uint64_t literal_bytes = sizeof(std::int32_t);
// Charged when the clause's 0 is read, so "1 -2 0" counts 4 + 4 + 4 = 12 bytes against the memory
// limit.
constexpr std::uint64_t clause_bytes = sizeof(std::uint32_t);

class dimacs_parser {
public:
    // `most_literals_hint`: at most how many literals the input can hold
    // (half its bytes, for a file of known size), or UINT64_MAX.
    dimacs_parser(std::string source_name, std::uint64_t memory_limit,
                  std::uint64_t most_literals_hint = UINT64_MAX)
        : source_name_(escaped(source_name)),
          memory_limit_(memory_limit),
          most_literals_hint_(most_literals_hint) {}

    // Takes the next block of input; false once the rest of the input does
    // not matter (after the '%' trailer).
    bool feed(const char *data, std::size_t size) {
        // Since prefix_bytes_ already includes this block, the test asks whether the earlier
        // blocks alone passed the limit. With blocks of 65536 bytes, 256 of them reach 16777216
        // exactly, the 257th is still parsed, and the 258th fails unless a header line is under
        // way.
        if (!header_line_) {
            prefix_bytes_ += size;
            if (prefix_bytes_ > header_prefix_limit + size && line_ != line_kind::header)
                fail("no 'p cnf VARIABLES CLAUSES' header in the first " +
                     std::to_string(header_prefix_limit) + " bytes");
        }
        const char *const end = data + size;
        const char *at = data;
        while (at < end) {
            if (line_ == line_kind::comment) {
                // Comment text skips the token code altogether. The length adds up over blocks, so
                // a comment cut into many pieces still meets the limit.
                const char *newline = static_cast<const char *>(std::memchr(at, '\n', end - at));
                const std::size_t taken = (newline != nullptr ? newline : end) - at;
                comment_length_ += taken;
                if (comment_length_ > comment_line_limit)
                    fail("a comment line longer than " + std::to_string(comment_line_limit) +
                         " bytes");
                // line_ stays at comment, so the next block resumes inside the same comment.
                if (newline == nullptr) return true;
                // The newline itself is left for the general path below, which ends the line and
                // counts it.
                at = newline;
            }
            // Most of a file is literals: one that lies whole inside the
            // block is read where it is, its digits summed as they are
            // scanned (at most 19 of them, so the sum cannot overflow).
            if (token_length_ == 0 && may_start_literal(*at) &&
                (line_ == line_kind::clauses || (line_ == line_kind::start && header_line_))) {
                // Nothing is consumed until the token proves complete: `at` moves only on success,
                // so the slower path can start again from the same byte.
                const bool negative = *at == '-';
                const char *const digits = at + (negative ? 1 : 0);
                const char *stop = digits;
                std::uint64_t magnitude = 0;
                while (stop < end && stop - digits < 19 && is_digit(*stop)) {
                    magnitude = magnitude * 10 + static_cast<std::uint64_t>(*stop - '0');
                    ++stop;
                }
                // A token that touches the end of the block, has 20 digits or runs into another
                // character goes byte by byte instead. If a block ends in "12" and the next begins
                // "3 0", the 1 and 2 wait in token_, the non-zero token_length_ keeps the 3 off
                // this path, and the blank then ends the token 123.
                if (stop > digits && stop < end && ends_token(*stop)) {
                    // This path bypasses take_token_byte, so it has to record the line's kind and
                    // that the line has bytes itself.
                    line_ = line_kind::clauses;
                    line_has_bytes_ = true;
                    take_literal(negative, magnitude,
                                 std::string_view(at, static_cast<std::size_t>(stop - at)));
                    at = stop;
                    continue;
                }
            }
            const char c = *at++;
            if (c == '\n') {
                // The token goes first: on a header line it may be the clause count that end_line
                // needs, and an error in it must carry this line's number.
                end_token();
                end_line();
            } else if (is_blank(c)) {
                if (token_length_ != 0) end_token();
            } else if (!take_token_byte(c)) {
                return false;
            }
        }
        return true;
    }

    // Settles what a missing final newline leaves pending, a last token or a whole header line,
    // and then makes the checks that need the complete input. The formula is moved out, so the
    // parser is spent afterwards.
    cnf_formula finish() {
        end_token();
        if (line_ == line_kind::header) read_header();
        const std::uint64_t last_line =
            line_has_bytes_ || line_number_ == 1 ? line_number_ : line_number_ - 1;
        if (!header_line_)
            fail_at(last_line, "end of input without a 'p cnf VARIABLES CLAUSES' header");
        if (clause_open_) fail_at(clause_line_, "the clause starting here is not ended by 0");
        if (formula_.clause_count() != declared_clauses_)
            fail_at(header_line_, "the header declares " + std::to_string(declared_clauses_) +
                                      " clauses but the file holds " +
                                      std::to_string(formula_.clause_count()));
        return std::move(formula_);
    }

private:
    enum class line_kind { start, comment, header, clauses };

    [[noreturn]] void fail(const std::string &message) const { fail_at(line_number_, message); }

    [[noreturn]] void fail_at(std::uint64_t line, const std::string &message) const {
        throw input_error(source_name_ + ", line " + std::to_string(line) + ": " + message);
    }

    // A view into the buffer, good only until the next token overwrites it; whoever keeps the text
    // must copy it, as end_token does for the header.
    std::string_view token() const { return std::string_view(token_, token_length_); }

    // False when the byte is the '%' trailer.
    bool take_token_byte(char c) {
        line_has_bytes_ = true;
        // Only the first non-blank byte of a line decides its kind, so comments, headers and the
        // trailer may be indented, while a 'c' later in a clause line is part of a bad token.
        if (token_length_ == 0 && line_ == line_kind::start) {
            if (c == 'c') {
                line_ = line_kind::comment;
                comment_length_ = 1;
                return true;
            }
            if (c == '%') {
                if (!header_line_) fail("'%' before the 'p cnf VARIABLES CLAUSES' header");
                // Nothing is stored for the '%', so finish finds no pending token. A clause still
                // open at this point is reported there.
                return false;
            }
            if (c == 'p') {
                line_ = line_kind::header;
                header_tokens_.clear();
            } else {
                if (!header_line_) fail("a clause before the 'p cnf VARIABLES CLAUSES' header");
                line_ = line_kind::clauses;
            }
        }
        // Checked before the store, so the 21st byte of a token fails instead of running past the
        // end of token_.
        if (token_length_ == longest_token)
            fail("a token longer than any number can be: '" + escaped(token()) + "...'");
        token_[token_length_++] = c;
        return true;
    }

    void end_token() {
        if (token_length_ == 0) return;
        if (line_ == line_kind::header) {
            // Refusing the fifth token at once, not at the end of the line, keeps header_tokens_
            // small however long the line is.
            if (header_tokens_.size() == 4) fail("expected the header 'p cnf VARIABLES CLAUSES'");
            header_tokens_.emplace_back(token());
        } else {
            read_literal(token());
        }
        // Cleared only now, because the calls above read the token through a view of this buffer.
        token_length_ = 0;
    }

    void end_line() {
        // The header is read before the line number moves on, as read_header stores that number in
        // header_line_.
        if (line_ == line_kind::header) read_header();
        line_ = line_kind::start;
        line_has_bytes_ = false;
        ++line_number_;
    }

    void read_header() {
        const std::vector<std::string> &tokens = header_tokens_;
        if (header_line_)
            fail("a second 'p' header (the first is on line " + std::to_string(header_line_) + ")");
        if (tokens.size() != 4 || tokens[0] != "p" || tokens[1] != "cnf")
            fail("expected the header 'p cnf VARIABLES CLAUSES'");
        const auto variables = number_of<std::uint64_t>(tokens[2]);
        const auto clauses = number_of<std::uint64_t>(tokens[3]);
        if (!variables) fail("bad variable count '" + escaped(tokens[2]) + "' in the header");
        if (!clauses) fail("bad clause count '" + escaped(tokens[3]) + "' in the header");
        // The count is not capped here: a header may declare more than INT32_MAX variables, and
        // take_literal refuses the literals that do not fit.
        formula_.num_variables = *variables;
        declared_clauses_ = *clauses;
        header_line_ = line_number_;
        reserve_within_the_limit();
    }

    // Under a memory limit, the arrays get room for as much as the limit
    // lets them hold, at once: growing them later would hold the old and
    // the new block together, up to three times the formula.  Room that is
    // never written is never resident.  A system that refuses the room
    // leaves the arrays to grow as they go.
    void reserve_within_the_limit() {
        if (memory_limit_ == UINT64_MAX) return;
        // An entry of either array costs 4 bytes, so neither can pass a quarter of the limit: 1000
        // bytes allow at most 250 entries. This also keeps a huge clause count in the header from
        // asking for more room than that.
        const std::uint64_t most = memory_limit_ / 4;
        const std::uint64_t clauses = std::min(declared_clauses_, most);
        const std::uint64_t literals =
            std::min({most, most_literals_hint_, std::uint64_t{cnf_formula::most_literals}});
        try {
            formula_.reserve(clauses, literals);
        } catch (const std::bad_alloc &) {
        } catch (const std::length_error &) {
        }
    }

    void read_literal(std::string_view token) {
        const auto literal = number_of<std::int64_t>(token);
        if (!literal) fail("bad token '" + escaped(token) + "' (expected a literal or 0)");
        // The sign comes from the text because "-0" parses to plain 0 and would lose it.
        // Subtracting from zero in unsigned arithmetic gives the magnitude of any negative value,
        // even the lowest int64, whose negation would overflow.
        take_literal(token.front() == '-',
                     *literal < 0 ? 0 - static_cast<std::uint64_t>(*literal)
                                  : static_cast<std::uint64_t>(*literal),
                     token);
    }

    // A well-formed number `token`, of this sign and magnitude.
    [[gnu::always_inline]] void take_literal(bool negative, std::uint64_t variable,
                                             std::string_view token) {
        // A 0 with no literals before it is accepted and ends an empty clause.
        if (variable == 0) {
            if (negative) fail("bad token '-0' (0 ends a clause and takes no sign)");
            held_bytes_ += clause_bytes;
            check_memory();
            formula_.end_clause();
            clause_open_ = false;
            return;
        }
        // The second test holds even when the header declares more variables; it makes the
        // narrowing to int32 below exact and its negation representable.
        if (variable > formula_.num_variables || variable > INT32_MAX)
            fail("literal " + std::string(token) + " is beyond the " +
                 std::to_string(formula_.num_variables) + " variables of the header");
        // Remembers where the clause began, since it may span many lines before finish finds it
        // unended.
        if (!clause_open_) {
            clause_open_ = true;
            clause_line_ = line_number_;
        }
        // Charged and checked before the literal is stored, so the formula never takes an entry
        // beyond the limit.
        held_bytes_ += literal_bytes;
        check_memory();
        if (formula_.literal_count() == cnf_formula::most_literals)
            fail("more than " + std::to_string(cnf_formula::most_literals) + " literals");
        const auto magnitude = static_cast<std::int32_t>(variable);
        formula_.add_literal(negative ? -magnitude : magnitude);
    }

    [[gnu::always_inline]] void check_memory() const {
        if (held_bytes_ > memory_limit_) [[unlikely]]
            fail("the instance needs more than the memory limit of " +
                 std::to_string(memory_limit_) + " bytes");
    }

    std::string source_name_;
    std::uint64_t memory_limit_;
    std::uint64_t most_literals_hint_;
    cnf_formula formula_;
    std::vector<std::string> header_tokens_;
    // Holds a token between blocks as well as within one; it is not terminated, and token_length_
    // says how much of it counts.
    char token_[longest_token];
    std::size_t token_length_ = 0;
    line_kind line_ = line_kind::start;
    bool line_has_bytes_ = false;
    std::uint64_t comment_length_ = 0;
    std::uint64_t held_bytes_ = 0;    // what the formula read so far takes
    std::uint64_t prefix_bytes_ = 0;  // fed before the header was read
    std::uint64_t declared_clauses_ = 0;
    std::uint64_t line_number_ = 1;  // the line being read
    std::uint64_t header_line_ = 0;  // 0 until the header is read
    std::uint64_t clause_line_ = 0;  // where the open clause began
    bool clause_open_ = false;
};

// Must be at least compression_magic_bytes: with a smaller block, the loop that reads the first
// bytes would ask for 0 bytes and take the answer for the end of the input.
constexpr std::size_t block_size = 1 << 16;

}  // namespace

// Reads through the stream's buffer directly, so the stream's own state flags are neither
// consulted nor set. Compressed data is not recognised here.
cnf_formula read_dimacs(std::istream &in, const std::string &source_name,
                        std::uint64_t memory_limit) {
    dimacs_parser parser(source_name, memory_limit);
    std::vector<char> block(block_size);
    for (;;) {
        const std::streamsize got = in.rdbuf()->sgetn(block.data(), block_size);
        if (got <= 0) break;
        if (!parser.feed(block.data(), static_cast<std::size_t>(got))) break;
    }
    return parser.finish();
}

cnf_formula read_dimacs_file(const std::string &path, std::uint64_t memory_limit) {
    return read_dimacs_file(path, memory_limit, nullptr);
}

cnf_formula read_dimacs_file(const std::string &path, std::uint64_t memory_limit,
                             const std::function<void(std::string_view)> &seen) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw input_error(escaped(path) + ": cannot open the file: " + std::strerror(errno));
    // Closes the descriptor on every way out, including the exceptions by which parse errors
    // leave.
    struct fd_closer {
        int fd;
        ~fd_closer() { close(fd); }
    } closer{fd};
    return read_dimacs_descriptor(fd, path, memory_limit, seen);
}

// Saturates instead of wrapping: a limit of 1000 gives 4000, and UINT64_MAX, meaning no limit,
// stays UINT64_MAX.
std::uint64_t most_decompressed_bytes(std::uint64_t memory_limit) {
    return memory_limit > UINT64_MAX / decompressed_bytes_per_limit_byte
               ? UINT64_MAX
               : memory_limit * decompressed_bytes_per_limit_byte;
}

cnf_formula read_dimacs_descriptor(int fd, const std::string &source_name,
                                   std::uint64_t memory_limit,
                                   const std::function<void(std::string_view)> &seen) {
    // For the messages raised here and by the decoder. The parser escapes the name itself and so
    // gets source_name as it came.
    const std::string shown = escaped(source_name);
    std::vector<char> block(block_size);
    const auto read_into = [&](char *at, std::size_t size) {
        for (;;) {
            const ssize_t got = read(fd, at, size);
            if (got >= 0) return static_cast<std::size_t>(got);
            if (errno != EINTR)
                throw input_error(shown + ": cannot read the file: " + std::strerror(errno));
        }
    };
    // The first bytes tell the format: as many as it takes, unless the
    // input ends first (a pipe may hand them out one at a time).
    std::size_t got = 0;
    bool at_end = false;
    while (got < compression_magic_bytes && !at_end) {
        const std::size_t more = read_into(block.data() + got, block_size - got);
        at_end = more == 0;
        got += more;
    }
    const compression format = compression_of(std::string_view(block.data(), got));
    const std::unique_ptr<decompressor> decoder = decompressor::make(format, shown, memory_limit);

    // Every literal takes at least two bytes of a plain file ("1 ").
    struct stat status{};
    // The extra 1 allows for a last literal with no blank after it: the 5 bytes "1 2 3" give 5 / 2
    // + 1 = 3. The value only sizes a reservation, so a file that grows meanwhile is still read
    // correctly.
    const std::uint64_t most_literals =
        !decoder && fstat(fd, &status) == 0 && S_ISREG(status.st_mode)
            ? static_cast<std::uint64_t>(status.st_size) / 2 + 1
            : UINT64_MAX;
    dimacs_parser parser(source_name, memory_limit, most_literals);
    // A few compressed bytes may stand for any number of blanks or
    // comments, which the formula does not hold: the text is bounded too.
    const std::uint64_t most_text = most_decompressed_bytes(memory_limit);
    std::uint64_t text_bytes = 0;
    bool parsing = true;
    const decompressor::sink to_parser = [&](std::string_view text) {
        // One compressed piece may yield several runs of text, so more can arrive after the parser
        // has met the trailer.
        if (!parsing) return;
        text_bytes += text.size();
        if (decoder && text_bytes > most_text)
            throw input_error(shown + ": the " + compression_name(format) +
                              " data decompresses to more than " + std::to_string(most_text) +
                              " bytes (" + size_text(most_text) + "), " +
                              std::to_string(decompressed_bytes_per_limit_byte) +
                              " times the memory limit of " + std::to_string(memory_limit) +
                              " bytes: more text than an instance within the limit takes");
        parsing = parser.feed(text.data(), text.size());
    };
    // Starts with the bytes already read to tell the format, which belong to the input like the
    // rest. The empty piece from the last read passes through without being handed on and ends the
    // loop.
    for (std::string_view piece(block.data(), got);;) {
        if (!piece.empty()) {
            // Called before parsing, so the piece that makes the parser throw has been seen too.
            if (seen) seen(piece);
            // Past the end of the formula, the bytes still go to `seen`.
            if (parsing) {
                if (decoder)
                    decoder->feed(piece, to_parser);
                else
                    to_parser(piece);
            }
            if (!parsing && !seen) break;
        }
        if (at_end) break;
        const std::size_t more = read_into(block.data(), block_size);
        at_end = more == 0;
        piece = std::string_view(block.data(), more);
    }
    // Comes before the parser's finish, as the decoder may still hand out text. It is skipped
    // after a trailer: the decoder was not fed from then on, and would take its stream for a
    // truncated one.
    if (parsing && decoder) decoder->finish(to_parser);
    return parser.finish();
}

}  // namespace zoq_host
