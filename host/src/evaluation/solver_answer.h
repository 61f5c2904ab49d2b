// Reads an external solver's answer from its standard output, as SAT
// competitions ask solvers to print it, and checks a claimed model.
//
//   s SATISFIABLE | s UNSATISFIABLE | s UNKNOWN   the answer, one line
//   v LITERAL ... 0                                 the model, over any number of lines
//
// Every other line (comments "c ...", statistics) is skipped.  The output
// is read as it comes, a piece at a time, and holds one byte per variable
// of the formula whatever its length.
//
// The model rule: a literal L sets variable |L| to L's sign; a variable
// that no v-line names stays unassigned, and a clause is satisfied only by
// an assigned literal, so a model that leaves out a variable some clause
// needs falsifies that clause.  A literal beyond the formula's variables, a
// variable given both signs, a literal after the closing 0, or a word that
// is no literal makes the model malformed; the closing 0 itself may be left
// out.  Two different s-lines are no answer either.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "library/cnf_formula.h"

namespace zoq_evaluation {

class solver_answer {
public:
    enum class claim { none, satisfiable, unsatisfiable, unknown };

    explicit solver_answer(std::uint64_t num_variables);

    void add(const char *bytes, std::size_t size);
    // Ends the output (a last line without its newline counts).
    void finish();

    claim claimed() const { return claim_; }
    // Two different s-lines: no one answer.
    bool contradicts_itself() const { return contradicts_; }
    // Empty when the output is well-formed: why it is not (the first fault).
    const std::string &fault() const { return fault_; }
    bool saw_model() const { return saw_model_; }
    // When the claim is satisfiable and the output well-formed: empty when
    // the model satisfies every clause, else which clause it falsifies.
    std::string model_fault(const zoq_host::cnf_formula &formula) const;

private:
    enum class line_kind { start, answer, model, other };
    void end_line();
    void end_word();
    void set_fault(const std::string &fault) {
        if (fault_.empty()) fault_ = fault;
    }

    std::vector<std::int8_t> values_;  // per variable: 0 unassigned, 1 true, -1 false
    line_kind line_ = line_kind::start;
    bool line_opened_ = false;  // the first byte of a line was an 's' or a 'v'
    std::string word_;          // the word being read on an s- or v-line
    std::string answer_text_;   // the s-line's words after the 's'
    claim claim_ = claim::none;
    bool saw_model_ = false;
    bool model_closed_ = false;
    bool contradicts_ = false;
    std::string fault_;
};

}  // namespace zoq_evaluation
