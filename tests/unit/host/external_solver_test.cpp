// The pieces of an external solver's run below the process: its command
// template's words and placeholders, and the reading of its answer and
// model, whole and a byte at a time.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "evaluation/solver_answer.h"
#include "evaluation/solver_command.h"
#include "library/input_error.h"

namespace {

using zoq_evaluation::solver_answer;
using claim = zoq_evaluation::solver_answer::claim;

// A seed's first eight bytes are read as one little-endian number and reduced modulo 2^31. Eight
// 0xff bytes are 2^64 - 1, which leaves 2^31 - 1, so the result fits a signed 32-bit integer.
TEST(SolverCommand, SplitsLikeAShellAndSubstitutesWholeWords) {
    zoq_host::seed_bytes seed{};
    for (std::size_t i = 0; i < 8; ++i) seed[i] = 0xff;
    EXPECT_EQ(zoq_evaluation::solver_seed(seed), 0x7fffffffu);
    // Byte 7 is the top byte: 2^63 + 5 is 5 modulo 2^31.
    seed = {};
    seed[0] = 5;
    seed[7] = 0x80;
    EXPECT_EQ(zoq_evaluation::solver_seed(seed), 5u);
    // Quoted and unquoted pieces that touch form one word: 'a b' and the double-quoted part join.
    // Inside double quotes a backslash escapes the quote but stays in front of n. Doubled braces
    // stand for single ones, and $HOME, ; and | pass through as plain text since no shell expands
    // them.
    const auto command = zoq_evaluation::parse_solver_command(
        "/bin/sh -x\t'a b'\"c\\\"d\\n\" e\\ f --in={file} {seed}{seedhex} {{x}} $HOME;|");
    EXPECT_EQ(command.executable, "/bin/sh");
    // The name holds blanks, both kinds of quote and a $(x). It must arrive as part of one
    // argument, so placeholders have to be filled in after the splitting, not before.
    const std::string file = "dir/it's a \"file\" $(x).cnf";
    const std::vector<std::string> arguments =
        zoq_evaluation::command_arguments(command, file, seed);
    // Two placeholders in one word join without a gap: here "5", then the 64 hex digits that start
    // with 0500000000000080.
    const std::string number = std::to_string(zoq_evaluation::solver_seed(seed));
    EXPECT_EQ(arguments,
              (std::vector<std::string>{"/bin/sh", "-x", "a bc\"d\\n", "e f", "--in=" + file,
                                        number + zoq_host::seed_text(seed), "{x}", "$HOME;|"}));
    EXPECT_EQ(zoq_evaluation::default_solver_name(command), "sh");
}

TEST(SolverCommand, RefusesWhatIsNoCommand) {
    // In order: no words at all, an open quote, a trailing backslash, no {file}, an unknown or
    // unbalanced placeholder, a placeholder as the program, a newline, and programs that are
    // absent or not executable. The last group shows that the program is looked up while parsing,
    // before any run.
    for (const char *text : {"", "  ", "/bin/sh 'x", "/bin/sh \"x", "/bin/sh x\\", "/bin/sh {seed}",
                             "/bin/sh {file} {nope}", "/bin/sh {file", "/bin/sh {file} }",
                             "{file} x", "/bin/sh {file}\nrm", "/nonexistent/solver {file}",
                             "/etc/passwd {file}", "no-such-solver-of-zoqs {file}"})
        EXPECT_THROW(zoq_evaluation::parse_solver_command(text), zoq_host::input_error) << text;
}

struct answer_case {
    const char *output;
    claim expected;
    // Set by two s-lines that differ; a repeated identical line does not count. The later line is
    // then the one claimed.
    bool contradicts;
    const char *fault;        // a part of fault(), or "" for none
    const char *model_fault;  // a part of model_fault(), or "" for a model that holds
};

// Over the formula (1 2) (-2 3) (-1 -3) with 3 variables.
const answer_case answer_cases[] = {
    {"c hello\ns SATISFIABLE\nv 1 -2\nv -3 0\n", claim::satisfiable, false, "", ""},
    {"s SATISFIABLE\r\nv 1 -2 -3 0\r\n", claim::satisfiable, false, "", ""},
    {"s SATISFIABLE\nv 1 -2 -3", claim::satisfiable, false, "", ""},
    {"s SATISFIABLE\nv 1 2 3 0\n", claim::satisfiable, false, "", "clause 3"},
    // Variable 3 unassigned: (-2 3) holds by -2, (-1 -3) only by 3's sign.
    {"s SATISFIABLE\nv 1 -2 0\n", claim::satisfiable, false, "", "clause 3"},
    {"s SATISFIABLE\n", claim::satisfiable, false, "", "no v-line"},
    {"s SATISFIABLE\nv 1 -2 -3 4 0\n", claim::satisfiable, false, "variable 4", ""},
    {"s SATISFIABLE\nv -9223372036854775808 0\n", claim::satisfiable, false, "variable", ""},
    {"s SATISFIABLE\nv 99999999999999999999 0\n", claim::satisfiable, false, "not a literal", ""},
    {"s SATISFIABLE\nv 1 -1 0\n", claim::satisfiable, false, "both signs", ""},
    {"s SATISFIABLE\nv 1 0 -2\n", claim::satisfiable, false, "after its closing 0", ""},
    {"s SATISFIABLE\nv 1 x 0\n", claim::satisfiable, false, "'x' is not a literal", ""},
    // Lines that start with s or v but are other words.
    {"sat 1\nvalue 3\ns  UNSATISFIABLE \n", claim::unsatisfiable, false, "", ""},
    {"s UNKNOWN\n", claim::unknown, false, "", ""},
    {"s MAYBE\n", claim::none, false, "MAYBE", ""},
    {"s UNSATISFIABLE\ns SATISFIABLE\nv 1 -2 -3 0\n", claim::satisfiable, true, "", ""},
    {"s UNKNOWN\ns UNKNOWN\n", claim::unknown, false, "", ""},
    {"", claim::none, false, "", ""},
};

TEST(SolverAnswer, ReadsTheAnswerAndChecksTheModelInAnyPieces) {
    // model_fault() numbers clauses from 1. Under the model 1 2 3 the first two clauses hold and
    // (-1 -3) is false, hence "clause 3".
    const zoq_host::cnf_formula formula(3, {{1, 2}, {-2, 3}, {-1, -3}});
    for (const answer_case &each : answer_cases) {
        for (const bool bytewise : {false, true}) {
            // The variable count is needed while reading: it is what makes literal 4 a fault of
            // the answer, not of the model.
            solver_answer answer(formula.num_variables);
            const std::string output = each.output;
            // Single bytes cut every word, number and \r\n pair, so the reader must carry
            // unfinished lines from one add() to the next.
            if (bytewise)
                for (const char c : output) answer.add(&c, 1);
            else
                answer.add(output.data(), output.size());
            // A last line without a newline, such as "v 1 -2 -3", is known to be complete only
            // here.
            answer.finish();
            SCOPED_TRACE(std::string(bytewise ? "byte by byte: " : "whole: ") + each.output);
            EXPECT_EQ(answer.claimed(), each.expected);
            EXPECT_EQ(answer.contradicts_itself(), each.contradicts);
            // Searching for "" succeeds in any string, so this check alone would let an unexpected
            // fault pass; the comparison of emptiness below closes that gap.
            EXPECT_NE(answer.fault().find(each.fault), std::string::npos) << answer.fault();
            EXPECT_EQ(answer.fault().empty(), std::string(each.fault).empty()) << answer.fault();
            // A model is judged only when its v-lines were read without fault. Rows with a reading
            // fault therefore leave model_fault as "" without claiming that the model holds.
            if (each.expected == claim::satisfiable && answer.fault().empty()) {
                const std::string fault = answer.model_fault(formula);
                EXPECT_NE(fault.find(each.model_fault), std::string::npos) << fault;
                EXPECT_EQ(fault.empty(), std::string(each.model_fault).empty()) << fault;
            }
        }
    }
}

}  // namespace
