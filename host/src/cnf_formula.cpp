/*
 * Checks an assignment against a formula and prints assignments as digits.
 */
#include "cnf_formula.h"

namespace zoq_host {

// A wrong length or a value above 1 fails at once. An empty clause fails too, while a formula
// without clauses passes. Literal -3 holds when assignment[2] is 0.
bool satisfies(const cnf_formula &formula, const std::vector<std::uint8_t> &assignment) {
    if (assignment.size() != formula.num_variables) return false;
    for (std::uint8_t value : assignment)
        if (value > 1) return false;
    for (const std::vector<std::int32_t> &clause : formula.clauses) {
        bool satisfied = false;
        for (std::int32_t literal : clause) {
            // Widened to 64 bits before negating, because the smallest 32-bit literal has no
            // positive 32-bit counterpart.
            const std::uint64_t variable =
                literal < 0 ? 0 - static_cast<std::uint64_t>(static_cast<std::int64_t>(literal))
                            : static_cast<std::uint64_t>(literal);
            if (variable == 0 || variable > assignment.size()) continue;
            if ((assignment[variable - 1] == 1) == (literal > 0)) {
                satisfied = true;
                break;
            }
        }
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
