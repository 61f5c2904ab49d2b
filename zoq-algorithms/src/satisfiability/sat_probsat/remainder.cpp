#include "satisfiability/sat_probsat/remainder.h"

#include <cstdint>
#include <utility>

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
        for (std::uint64_t k = 0; k < length && !satisfied; ++k) {
            const std::uint32_t code = code_of(literals[k]);
            const std::uint8_t value = values[code >> 1];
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
            if (renamed[variable] == no_index) {
                renamed[variable] = static_cast<std::uint32_t>(remainder.original_of.size());
                remainder.original_of.push(variable);
            }
            const auto name = static_cast<std::int32_t>(renamed[variable] + 1);
            clause.push((code & 1) ? -name : name);
        }
        remainder.clauses.push(std::move(clause));
    }
    return remainder;
}

}  // namespace zoq_algorithms::satisfiability::sat_probsat
