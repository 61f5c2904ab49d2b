// Fuzz target: the host's DIMACS reader.
//
// Any input either reads or raises input_error, never anything else (an
// uncaught exception aborts the run).  An error names a line of the input:
// "fuzz.cnf, line N: ..." with N between 1 and the number of lines.  A
// formula that was read, written back as plain DIMACS and read again, is
// the same formula; read under a small memory limit, it is the same formula
// or an input error on a line of the input.
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "library/dimacs_reader.h"
#include "library/input_error.h"

namespace {

constexpr std::string_view source_name = "fuzz.cnf";

// Lines as the reader counts them: an empty input still has line 1, and a
// last line needs no line feed.
std::uint64_t line_count(std::string_view text) {
    std::uint64_t lines = 0;
    for (const char c : text) lines += c == '\n' ? 1 : 0;
    return text.empty() || text.back() != '\n' ? lines + 1 : lines;
}

// The N of "NAME, line N: ", or 0 when the message has no such prefix.
std::uint64_t line_of(std::string_view message) {
    const std::string prefix = std::string(source_name) + ", line ";
    if (message.substr(0, prefix.size()) != prefix) return 0;
    std::uint64_t line = 0;
    std::size_t at = prefix.size();
    for (; at < message.size() && message[at] >= '0' && message[at] <= '9'; ++at) {
        if (line > UINT64_MAX / 10) return 0;
        line = line * 10 + static_cast<std::uint64_t>(message[at] - '0');
    }
    if (message.substr(at, 2) != ": ") return 0;
    return line;
}

std::string dimacs_text(const zoq_host::cnf_formula &formula) {
    std::string text = "p cnf " + std::to_string(formula.num_variables) + " " +
                       std::to_string(formula.clause_count()) + "\n";
    for (std::uint64_t i = 0; i < formula.clause_count(); ++i) {
        for (const std::int32_t literal : formula.clause(i)) text += std::to_string(literal) + " ";
        text += "0\n";
    }
    return text;
}

zoq_host::cnf_formula read(const std::string &text, std::uint64_t memory_limit = UINT64_MAX) {
    std::istringstream in(text);
    return zoq_host::read_dimacs(in, std::string(source_name), memory_limit);
}

bool same_formula(const zoq_host::cnf_formula &a, const zoq_host::cnf_formula &b) {
    return a.num_variables == b.num_variables && a.clause_lists() == b.clause_lists();
}

void check_error_line(const zoq_host::input_error &error, const std::string &text) {
    const std::uint64_t line = line_of(error.what());
    ZOQ_FUZZ_CHECK(line >= 1 && line <= line_count(text), "%s (the input has %llu lines)",
                   error.what(), static_cast<unsigned long long>(line_count(text)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    zoq_host::cnf_formula formula;
    try {
        formula = read(text);
    } catch (const zoq_host::input_error &error) {
        check_error_line(error, text);
        return 0;
    }
    const std::string written = dimacs_text(formula);
    zoq_host::cnf_formula again;
    try {
        again = read(written);
    } catch (const zoq_host::input_error &error) {
        ZOQ_FUZZ_CHECK(false, "the written formula does not read back: %s\n%s", error.what(),
                       written.c_str());
    }
    ZOQ_FUZZ_CHECK(same_formula(again, formula), "a different formula from:\n%s", written.c_str());

    // Under a memory limit (one chosen by the input), the same formula or an
    // input error on a line of the input.
    const std::uint64_t limit = 1 + size % 256;
    try {
        ZOQ_FUZZ_CHECK(same_formula(read(text, limit), formula), "a different formula");
    } catch (const zoq_host::input_error &error) {
        check_error_line(error, text);
    }
    return 0;
}
