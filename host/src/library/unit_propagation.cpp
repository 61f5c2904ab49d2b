/*
 * Decides whether unit propagation alone drives a formula into a conflict. The constructor copies
 * the clauses into flat arrays of literal codes, indexes where each literal occurs and queues the
 * unit clauses. refutes then drains that queue through assign, which counts false literals per
 * clause and queues the last open literal of a clause that becomes unit. Clauses are never
 * shortened or removed; only values and counts change, and they are never undone, so an object
 * serves for one run.
 */
#include "library/unit_propagation.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <vector>

namespace zoq_host {
namespace {

// Literal codes 2v and 2v + 1 for variable v (0-based), x and not x.
std::uint32_t code_of(std::int32_t literal) {
    // Widened first because the lowest 32-bit value has no positive counterpart in 32 bits.
    // Literal 3 becomes code 4 and -3 becomes 5, so code / 2 is the variable and code ^ 1 the
    // complement.
    const std::int64_t wide = literal;
    const auto variable = static_cast<std::uint32_t>((wide < 0 ? -wide : wide) - 1);
    return 2 * variable + (literal < 0 ? 1 : 0);
}

enum : std::uint8_t { unassigned = 0, is_true = 1, is_false = 2 };

class propagation {
public:
    explicit propagation(const cnf_formula &formula) : value_(formula.num_variables, unassigned) {
        starts_.push_back(0);
        std::vector<std::uint32_t> clause;
        for (std::uint64_t c = 0; c < formula.clause_count(); ++c) {
            clause.clear();
            for (std::int32_t literal : formula.clause(c)) {
                assert(literal != 0);
                clause.push_back(code_of(literal));
            }
            std::sort(clause.begin(), clause.end());
            // A repeated literal would spoil the length: {x, x} would count as two literals and
            // not be queued as a unit.
            clause.erase(std::unique(clause.begin(), clause.end()), clause.end());
            // Sorted, x and not x are neighbours.
            bool tautology = false;
            for (std::size_t i = 1; i < clause.size(); ++i)
                tautology |= (clause[i] ^ 1) == clause[i - 1];
            // Such a clause is true under every assignment. Skipping it means that clause numbers
            // from here on can differ from the formula's.
            if (tautology) continue;
            // An empty clause is in no occurrence list, so assign would never come across it.
            if (clause.empty()) conflict_ = true;
            if (clause.size() == 1) pending_.push_back(clause.front());
            literals_.insert(literals_.end(), clause.begin(), clause.end());
            starts_.push_back(literals_.size());
        }
        // Where each literal occurs: counted, then placed.
        occurrence_starts_.assign(2 * formula.num_variables + 1, 0);
        // Counts go one slot up, so that after the running sum a code's entries lie from its own
        // slot up to the next. Codes 0, 2, 2 give counts 0, 1, 0, 2 and starts 0, 1, 1, 3: code 2
        // owns entries 1 and 2.
        for (std::uint32_t code : literals_) ++occurrence_starts_[code + 1];
        for (std::size_t i = 1; i < occurrence_starts_.size(); ++i)
            occurrence_starts_[i] += occurrence_starts_[i - 1];
        occurrences_.resize(literals_.size());
        // A working copy, since placing moves each position forward while assign still needs the
        // original starts.
        std::vector<std::uint64_t> next(occurrence_starts_.begin(), occurrence_starts_.end() - 1);
        for (std::uint64_t c = 0; c + 1 < starts_.size(); ++c)
            for (std::uint64_t p = starts_[c]; p < starts_[c + 1]; ++p)
                occurrences_[next[literals_[p]]++] = static_cast<std::uint32_t>(c);
        false_count_.assign(starts_.size() - 1, 0);
    }

    bool refutes() {
        // The order of taking literals does not affect the answer, only which conflict is met
        // first.
        while (!conflict_ && !pending_.empty()) {
            const std::uint32_t code = pending_.back();
            pending_.pop_back();
            assign(code);
        }
        return conflict_;
    }

private:
    std::uint8_t value_of(std::uint32_t code) const {
        const std::uint8_t value = value_[code / 2];
        // The stored value is that of the plain variable; an odd code reads it flipped, and
        // unassigned reads the same for both.
        if (value == unassigned || (code & 1) == 0) return value;
        return value == is_true ? is_false : is_true;
    }

    // Makes `code` true and follows every clause its complement made shorter.
    void assign(std::uint32_t code) {
        const std::uint8_t value = value_of(code);
        // The queue may hold a literal more than once. Returning here keeps the clause counts from
        // being raised twice for one assignment.
        if (value == is_true) return;
        if (value == is_false) {
            conflict_ = true;
            return;
        }
        value_[code / 2] = (code & 1) == 0 ? is_true : is_false;
        const std::uint32_t complement = code ^ 1;
        for (std::uint64_t i = occurrence_starts_[complement];
             i < occurrence_starts_[complement + 1]; ++i) {
            const std::uint32_t clause = occurrences_[i];
            const std::uint64_t length = starts_[clause + 1] - starts_[clause];
            const std::uint64_t false_count = ++false_count_[clause];
            // With unit clauses x and not x, the first one assigned makes the other clause false
            // in 1 of 1 literals and ends here.
            if (false_count == length) {
                conflict_ = true;
                return;
            }
            // Counts only rise, so a clause passes this point at most once and is scanned for its
            // open literal at most once.
            if (false_count + 1 == length) pending_.push_back(last_open_literal(clause));
        }
    }

    // The one literal of a clause that is not false: true (the clause is
    // satisfied, and assigning it again changes nothing) or unassigned.
    std::uint32_t last_open_literal(std::uint32_t clause) const {
        for (std::uint64_t p = starts_[clause]; p < starts_[clause + 1]; ++p)
            if (value_of(literals_[p]) != is_false) return literals_[p];
        assert(false && "a clause one short of all false has a literal that is not false");
        return literals_[starts_[clause]];
    }

    std::vector<std::uint8_t> value_;
    std::vector<std::uint32_t> literals_;
    // Clause c fills literals_ from starts_[c] up to starts_[c + 1], hence one entry more than
    // there are clauses.
    std::vector<std::uint64_t> starts_;
    std::vector<std::uint64_t> occurrence_starts_;
    std::vector<std::uint32_t> occurrences_;
    std::vector<std::uint64_t> false_count_;
    std::vector<std::uint32_t> pending_;
    bool conflict_ = false;
};

}  // namespace

bool refuted_by_unit_propagation(const cnf_formula &formula) {
    return propagation(formula).refutes();
}

}  // namespace zoq_host
