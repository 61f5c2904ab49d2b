/*
 * Converts between nested clause lists and the flat form, and checks assignments against a
 * formula. Clauses are read through clause(), whose bounds come from the starts that end_clause
 * records.
 */
#include "library/cnf_formula.h"

namespace zoq_host {

cnf_formula::cnf_formula(std::uint64_t variables,
                         const std::vector<std::vector<std::int32_t>> &clauses)
    : num_variables(variables) {
    for (const std::vector<std::int32_t> &literals : clauses) add_clause(literals);
}

void cnf_formula::add_clause(std::span<const std::int32_t> literals) {
    literals_.insert(literals_.end(), literals.begin(), literals.end());
    // Closing the clause even when no literals were added keeps an empty clause in the count.
    end_clause();
}

std::vector<std::vector<std::int32_t>> cnf_formula::clause_lists() const {
    std::vector<std::vector<std::int32_t>> lists;
    lists.reserve(clause_count());
    for (std::uint64_t i = 0; i < clause_count(); ++i) {
        const std::span<const std::int32_t> literals = clause(i);
        lists.emplace_back(literals.begin(), literals.end());
    }
    return lists;
}

bool satisfies(const cnf_formula &formula, const std::vector<std::uint8_t> &assignment) {
    if (assignment.size() != formula.num_variables) return false;
    for (std::uint8_t value : assignment)
        if (value > 1) return false;
    for (std::uint64_t index = 0; index < formula.clause_count(); ++index) {
        const std::span<const std::int32_t> clause = formula.clause(index);
        bool satisfied = false;
        for (std::int32_t literal : clause) {
            // Widening to 64 bits before negating keeps the lowest 32-bit value from overflowing:
            // it gives variable 2147483648.
            const std::uint64_t variable =
                literal < 0 ? 0 - static_cast<std::uint64_t>(static_cast<std::int64_t>(literal))
                            : static_cast<std::uint64_t>(literal);
            if (variable == 0 || variable > assignment.size()) continue;
            // Literal -3 holds when assignment[2] is 0, literal 3 when it is 1.
            if ((assignment[variable - 1] == 1) == (literal > 0)) {
                satisfied = true;
                break;
            }
        }
        // An empty clause ends here too, as nothing can satisfy it; a formula without clauses
        // passes.
        if (!satisfied) return false;
    }
    return true;
}

std::string assignment_text(const std::vector<std::uint8_t> &assignment) {
    std::string text;
    text.reserve(assignment.size());
    for (std::uint8_t value : assignment) text.push_back(value == 0 ? '0' : value == 1 ? '1' : '?');
    return text;
}

}  // namespace zoq_host
