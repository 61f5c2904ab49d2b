/*
 * Turns DIMACS CNF text into a cnf_formula. Both read functions end in one loop that feeds a
 * parser line by line and then asks it for the result. The parser cuts each line into tokens and
 * acts on the first character of the first one; its state carries over between lines, so a clause
 * may span several. Counts can only be checked once the input has ended, so finish must come last,
 * and once. Errors leave as input_error naming the source and a line.
 */
#include "dimacs_reader.h"

#include <cstdint>
#include <fstream>
#include <string_view>

#include "input_error.h"
#include "number_text.h"

namespace zoq_host {
namespace {

// Carriage return counts as blank, so a file with CRLF line ends reads like one with LF.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The tokens are views into the caller's line and die with it; read_line uses them up before the
// next line is fetched.
std::vector<std::string_view> tokens_of(std::string_view line) {
    std::vector<std::string_view> tokens;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && is_blank(line[at])) ++at;
        const std::size_t start = at;
        while (at < line.size() && !is_blank(line[at])) ++at;
        // Trailing blanks leave start at the end of the line, so they add no empty token: "p cnf
        // 20  91 " gives four.
        if (at > start) tokens.push_back(line.substr(start, at - start));
    }
    return tokens;
}

class dimacs_parser {
public:
    explicit dimacs_parser(std::string source_name) : source_name_(std::move(source_name)) {}

    void read_line(std::string_view line) {
        // Counted before anything else, so lines number from 1 and a header_line_ of 0 can mean
        // that no header was seen.
        ++line_number_;
        if (after_trailer_) return;
        const std::vector<std::string_view> tokens = tokens_of(line);
        if (tokens.empty()) return;
        const char lead = tokens.front().front();
        if (lead == 'c') return;
        if (lead == 'p') return read_header(tokens);
        if (lead == '%') return read_trailer();
        if (!header_line_) fail("a clause before the 'p cnf VARIABLES CLAUSES' header");
        for (std::string_view token : tokens) read_literal(token);
    }

    cnf_formula finish() {
        if (!header_line_)
            fail_at(line_number_ == 0 ? 1 : line_number_,
                    "end of input without a 'p cnf VARIABLES CLAUSES' header");
        // Checked before the count, since an unended clause is not in the formula and would
        // otherwise show up as a misleading count mismatch.
        if (clause_open_)
            fail_at(clause_line_, "the clause starting here is not ended by 0");
        if (formula_.clauses.size() != declared_clauses_)
            fail_at(header_line_, "the header declares " + std::to_string(declared_clauses_) +
                                      " clauses but the file holds " +
                                      std::to_string(formula_.clauses.size()));
        return std::move(formula_);
    }

private:
    [[noreturn]] void fail(const std::string &message) const { fail_at(line_number_, message); }

    [[noreturn]] void fail_at(std::uint64_t line, const std::string &message) const {
        throw input_error(source_name_ + ", line " + std::to_string(line) + ": " + message);
    }

    void read_header(const std::vector<std::string_view> &tokens) {
        if (header_line_) fail("a second 'p' header (the first is on line " +
                               std::to_string(header_line_) + ")");
        if (tokens.size() != 4 || tokens[0] != "p" || tokens[1] != "cnf")
            fail("expected the header 'p cnf VARIABLES CLAUSES'");
        const auto variables = number_of<std::uint64_t>(tokens[2]);
        const auto clauses = number_of<std::uint64_t>(tokens[3]);
        if (!variables) fail("bad variable count '" + std::string(tokens[2]) + "' in the header");
        if (!clauses) fail("bad clause count '" + std::string(tokens[3]) + "' in the header");
        formula_.num_variables = *variables;
        declared_clauses_ = *clauses;
        header_line_ = line_number_;
    }

    void read_trailer() {
        if (!header_line_) fail("'%' before the 'p cnf VARIABLES CLAUSES' header");
        after_trailer_ = true;
    }

    void read_literal(std::string_view token) {
        const auto literal = number_of<std::int64_t>(token);
        if (!literal) fail("bad token '" + std::string(token) + "' (expected a literal or 0)");
        if (*literal == 0) {
            // A 0 with no literals before it stores an empty clause, which counts towards the
            // declared number.
            formula_.clauses.push_back(std::move(clause_));
            clause_.clear();
            clause_open_ = false;
            return;
        }
        // Negating in unsigned arithmetic is defined even for the smallest 64-bit value, whose
        // magnitude does not fit the signed type.
        const std::uint64_t variable = *literal < 0 ? 0 - static_cast<std::uint64_t>(*literal)
                                                    : static_cast<std::uint64_t>(*literal);
        // The INT32_MAX bound holds even when the header declares more variables; it makes the
        // narrowing below exact. -2147483648 is refused too, so every stored literal can be
        // negated.
        if (variable > formula_.num_variables || variable > INT32_MAX)
            fail("literal " + std::string(token) + " is beyond the " +
                 std::to_string(formula_.num_variables) + " variables of the header");
        if (!clause_open_) {
            clause_open_ = true;
            // Remembered so that finish can point at the clause's first literal rather than at the
            // end of the input.
            clause_line_ = line_number_;
        }
        clause_.push_back(static_cast<std::int32_t>(*literal));
    }

    std::string source_name_;
    cnf_formula formula_;
    std::vector<std::int32_t> clause_;
    std::uint64_t declared_clauses_ = 0;
    std::uint64_t line_number_ = 0;
    std::uint64_t header_line_ = 0;  // 0 until the header is read
    std::uint64_t clause_line_ = 0;  // where the open clause began
    bool clause_open_ = false;
    bool after_trailer_ = false;
};

}  // namespace

cnf_formula read_dimacs(std::istream &in, const std::string &source_name) {
    dimacs_parser parser(source_name);
    std::string line;
    while (std::getline(in, line)) parser.read_line(line);
    // getline stops alike at the end and on a failure; without this test a read error would pass
    // for a short file.
    if (in.bad()) throw input_error(source_name + ": read error");
    return parser.finish();
}

cnf_formula read_dimacs_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw input_error(path + ": cannot open the file");
    return read_dimacs(in, path);
}

}  // namespace zoq_host
