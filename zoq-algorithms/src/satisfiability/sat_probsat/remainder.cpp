/*
 * Cuts a formula down to what a partial assignment leaves open, and can compare the result with
 * its input. remainder_of takes the input clauses in order, drops those with a true literal and
 * rewrites the free literals of the others under new names, while original_of leads from a name
 * back to the input's variable. check_remainder, which a checked build runs before the result is
 * returned, repeats the pass with a renaming table of its own, so both functions must agree on the
 * order of clauses, literals and names.
 */
#include "satisfiability/sat_probsat/remainder.h"

#include <cstdint>
#include <source_location>
#include <utility>

#include "check.h"
#include "fault.h"
#include "satisfiability/sat_probsat/decimation_literals.h"

namespace zoq_algorithms::satisfiability::sat_probsat {

remainder_formula remainder_of(const zoq_challenge &challenge,
                               const zoq::vec<std::uint8_t> &values) {
    remainder_formula remainder;
    const std::uint64_t n = challenge.num_variables;
    zoq::vec<std::uint32_t> renamed = zoq::vec<std::uint32_t>::filled(n, no_index);
    remainder.original_of = zoq::vec<std::uint32_t>::with_capacity(n);
    const auto *input = static_cast<const zoq_list *>(challenge.clauses.data);
    for (std::uint64_t c = 0; c < challenge.clauses.length; ++c) {
        const auto *literals = static_cast<const std::int32_t *>(input[c].data);
        const std::uint64_t length = input[c].length;
        bool satisfied = false;
        std::uint64_t free_literals = 0;
        // This pass stops at a true literal, so free_literals is a full count only for a clause
        // that is kept, which is where it sizes the new clause.
        for (std::uint64_t k = 0; k < length && !satisfied; ++k) {
            const std::uint32_t code = code_of(literals[k]);
            const std::uint8_t value = values[code >> 1];
            // An odd code is a negated literal, made true by the value 0; an even code is made
            // true by 1.
            if (value == free_value)
                ++free_literals;
            else
                satisfied = value == ((code & 1) ? 0 : 1);
        }
        if (satisfied) continue;
        // Repeated literals, and a literal beside its negation, are kept as
        // the input has them: the walk's set-up merges the one and drops the
        // clause of the other, as it does for any input.
        zoq::vec<std::int32_t> clause = zoq::vec<std::int32_t>::with_capacity(free_literals);
        for (std::uint64_t k = 0; k < length; ++k) {
            const std::uint32_t code = code_of(literals[k]);
            const std::uint32_t variable = code >> 1;
            if (values[variable] != free_value) continue;
            // A variable is named when a kept clause first uses it: if the first kept clause has
            // the free codes 15 and 4, variables 7 and 2 become 1 and 2, the clause is {-1, 2} and
            // original_of starts {7, 2}.
            if (renamed[variable] == no_index) {
                renamed[variable] = static_cast<std::uint32_t>(remainder.original_of.size());
                remainder.original_of.push(variable);
            }
            // Names start at 1 because a 0 could not carry the sign of a negated literal.
            const auto name = static_cast<std::int32_t>(renamed[variable] + 1);
            clause.push((code & 1) ? -name : name);
        }
        remainder.clauses.push(std::move(clause));
    }
    if constexpr (zoq::checked_build) check_remainder(challenge, values, remainder);
    return remainder;
}

void check_remainder(const zoq_challenge &challenge, const zoq::vec<std::uint8_t> &values,
                     const remainder_formula &remainder) {
    const auto fail = [](const char *what, std::uint64_t c, std::uint64_t r) {
        zoq::raise_fault_format(std::source_location::current(),
                                "remainder check: input clause %llu, remainder clause %llu: %s",
                                static_cast<unsigned long long>(c),
                                static_cast<unsigned long long>(r), what);
    };
    const std::uint64_t names = remainder.original_of.size();
    zoq::vec<std::uint32_t> renamed =
        zoq::vec<std::uint32_t>::filled(challenge.num_variables, no_index);
    std::uint32_t next_name = 0;
    std::uint64_t r = 0;
    const auto *input = static_cast<const zoq_list *>(challenge.clauses.data);
    for (std::uint64_t c = 0; c < challenge.clauses.length; ++c) {
        const auto *literals = static_cast<const std::int32_t *>(input[c].data);
        bool satisfied = false;
        for (std::uint64_t k = 0; k < input[c].length; ++k) {
            const std::uint32_t code = code_of(literals[k]);
            satisfied = satisfied || values.data()[code >> 1] == value_making_true(code);
        }
        if (satisfied) continue;
        // Tested before r indexes the remainder below; r moves on only past input clauses left
        // unsatisfied.
        if (r == remainder.clauses.size()) fail("left unsatisfied, but missing", c, r);
        const zoq::vec<std::int32_t> &clause = remainder.clauses.data()[r];
        std::uint64_t kept = 0;
        for (std::uint64_t k = 0; k < input[c].length; ++k) {
            const std::uint32_t code = code_of(literals[k]);
            const std::uint32_t variable = code >> 1;
            if (values.data()[variable] != free_value) continue;
            if (kept == clause.size()) fail("a free literal is missing", c, r);
            const std::int32_t literal = clause.data()[kept++];
            // Widened before it is negated, so that even the smallest int32 keeps its magnitude:
            // -5 becomes 2^64 - 5, and 0 minus that wraps to 5.
            const std::uint64_t name =
                literal < 0 ? 0 - static_cast<std::uint64_t>(literal) : literal;
            if (name == 0 || name > names) fail("a literal names no remainder variable", c, r);
            if (remainder.original_of.data()[name - 1] != variable || (literal < 0) != (code & 1))
                fail("a literal is not the input's free literal", c, r);
            // A variable's first occurrence must carry the next unused name, and later ones the
            // name recorded here.
            if (renamed.data()[variable] == no_index) {
                if (name - 1 != next_name) fail("a variable is not named in order", c, r);
                renamed.data()[variable] = next_name++;
            } else if (renamed.data()[variable] != name - 1) {
                fail("a variable has two names", c, r);
            }
        }
        if (kept != clause.size()) fail("a literal is not one of the input's free ones", c, r);
        // No literal is true and none is free, so the remainder's clause is empty.
        if (kept == 0) fail("the fixed values falsify it", c, r);
        ++r;
    }
    if (r != remainder.clauses.size())
        fail("a clause that the fixed values satisfy is kept", challenge.clauses.length, r);
    if (next_name != names)
        fail("a remainder variable occurs in no clause", challenge.clauses.length, r);
}

}  // namespace zoq_algorithms::satisfiability::sat_probsat
