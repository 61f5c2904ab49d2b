/*
 * Turns a solver's raw output bytes into a claim and an assignment with a small state machine that
 * survives any split of the input. Bytes pass through add, which sorts each line by its first
 * byte; end_word consumes each finished word and end_line judges a finished s-line. The caller
 * feeds all pieces, then calls finish, and only then reads the claim, the fault or model_fault,
 * since the last line may still be pending before that.
 */
#include "evaluation/solver_answer.h"

#include <cstdlib>

#include "library/number_text.h"
#include "library/text_forms.h"

namespace zoq_evaluation {
namespace {

// Words longer than this are neither literals nor answers: they are cut
// (and fail to parse) instead of growing without bound.
constexpr std::size_t max_word_bytes = 64;

}  // namespace

solver_answer::solver_answer(std::uint64_t num_variables) : values_(num_variables, 0) {}

// All progress lives in members, so a piece may end in the middle of a word: "v 1" followed by "2
// 0" reads as literals 12 and 0.
void solver_answer::add(const char *bytes, std::size_t size) {
    for (std::size_t at = 0; at < size; ++at) {
        const char c = bytes[at];
        if (c == '\n') {
            end_line();
            continue;
        }
        switch (line_) {
            case line_kind::start:
                if (c == 's' || c == 'v') {
                    line_ = c == 's' ? line_kind::answer : line_kind::model;
                    line_opened_ = true;
                } else {
                    line_ = line_kind::other;
                }
                break;
            case line_kind::answer:
            case line_kind::model:
                // The second byte decides whether the line really is an s- or v-line. A bare "s"
                // or "v" never gets here, because its newline goes to end_line first.
                if (line_opened_) {
                    line_opened_ = false;
                    // "sat" or "value" is a word of a line of another kind.
                    if (c != ' ' && c != '\t' && c != '\r') {
                        line_ = line_kind::other;
                        break;
                    }
                }
                if (c == ' ' || c == '\t' || c == '\r')
                    end_word();
                else if (word_.size() <= max_word_bytes)
                    word_ += c;
                break;
            case line_kind::other: break;
        }
    }
}

// Runs of blanks give empty words, which are dropped. The words of an s-line are joined by one
// space, so extra blanks don't change the answer, while a further word does.
void solver_answer::end_word() {
    if (word_.empty()) return;
    if (line_ == line_kind::answer) {
        answer_text_ += (answer_text_.empty() ? "" : " ") + word_;
    } else if (line_ == line_kind::model) {
        saw_model_ = true;
        const auto literal = zoq_host::number_of<std::int64_t>(word_);
        if (!literal) {
            set_fault("the v-line word '" + zoq_host::escaped(word_) + "' is not a literal");
        } else if (model_closed_) {
            set_fault("the model goes on after its closing 0");
        } else if (*literal == 0) {
            model_closed_ = true;
        } else {
            // Negated in unsigned arithmetic, where the most negative
            // number has a magnitude too.
            const std::uint64_t variable = *literal > 0 ? static_cast<std::uint64_t>(*literal)
                                                        : 0 - static_cast<std::uint64_t>(*literal);
            const std::int8_t sign = *literal > 0 ? 1 : -1;
            // Checked before values_ is indexed. The most negative 64-bit literal has magnitude
            // 2^63 and is rejected here like any other variable out of range.
            if (variable > values_.size()) {
                set_fault("the model names variable " + std::to_string(variable) +
                          " of a formula of " + std::to_string(values_.size()));
            } else if (values_[variable - 1] == -sign) {
                set_fault("the model gives variable " + std::to_string(variable) + " both signs");
            } else {
                // Naming the same literal twice passes and stores the same sign again.
                values_[variable - 1] = sign;
            }
        }
    }
    word_.clear();
}

void solver_answer::end_line() {
    // The newline also ends the last word, which has to reach answer_text_ before that is
    // compared.
    end_word();
    if (line_ == line_kind::answer) {
        claim found = claim::none;
        if (answer_text_ == "SATISFIABLE")
            found = claim::satisfiable;
        else if (answer_text_ == "UNSATISFIABLE")
            found = claim::unsatisfiable;
        else if (answer_text_ == "UNKNOWN")
            found = claim::unknown;
        else
            set_fault("an s-line '" + zoq_host::escaped(answer_text_) +
                      "' that is none of SATISFIABLE, UNSATISFIABLE, UNKNOWN");
        if (found != claim::none) {
            // Repeating the same s-line is harmless; a different one sets contradicts_ for good,
            // and claim_ then holds the later claim.
            if (claim_ != claim::none && claim_ != found) contradicts_ = true;
            claim_ = found;
        }
        answer_text_.clear();
    }
    line_ = line_kind::start;
    line_opened_ = false;
}

void solver_answer::finish() {
    if (line_ != line_kind::start) end_line();
}

std::string solver_answer::model_fault(const zoq_host::cnf_formula &formula) const {
    if (!saw_model_) return "it claims SATISFIABLE with no v-line";
    for (std::uint64_t index = 0; index < formula.clause_count(); ++index) {
        bool satisfied = false;
        for (const std::int32_t literal : formula.clause(index)) {
            // The formula may not use variables beyond the count given to the constructor, or this
            // index leaves values_. An unassigned 0 equals neither 1 nor -1, so it satisfies
            // neither sign.
            const std::int8_t value = values_[static_cast<std::uint64_t>(std::abs(literal)) - 1];
            if (value == (literal > 0 ? 1 : -1)) {
                satisfied = true;
                break;
            }
        }
        if (!satisfied)
            return "its model leaves clause " + std::to_string(index + 1) +
                   " false (unassigned variables satisfy no clause)";
    }
    return "";
}

}  // namespace zoq_evaluation
