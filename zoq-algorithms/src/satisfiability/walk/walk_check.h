// A full recount of the walk state, the way Kissat's check_walk() recounts
// its own: every clause's true literals from the assignment, every break
// count from those, and the unsatisfied list with the positions the clause
// records hold.  The search keeps all of this up to date incrementally and
// never recounts it; this is the independent reference that a checked build
// compares it with every so many flips and at the end of a search, and that
// the tests compare it with after any number of flips.
#pragma once

#include <cstdint>

#include "containers/vec.h"
#include "fault.h"
#include "satisfiability/walk/walk_state.h"

namespace zoq_algorithms::satisfiability::walk {

// Faults, naming the first clause or variable that disagrees, unless the
// walk state, with the search's `progress` (which a running search holds
// apart from the state), is exactly what a recount from the assignment
// gives.
template <typename layout>
void check_walk(const walk_state<layout> &state, const walk_progress &progress) {
    using index_t = typename layout::index_type;
    using truth = typename layout::truth;
    const std::uint64_t n = state.num_variables();
    const std::uint8_t *values = state.values.data();
    const typename truth::record *records = state.truth.data();
    const index_t *unsat = state.unsat_clauses.data();
    const typename layout::count_type *break_counts = state.break_counts.data();
    const std::uint64_t unsat_count = progress.unsat_count;

    for (std::uint64_t v = 0; v < n; ++v)
        if (values[v] > 1)
            zoq::raise_fault_format(std::source_location::current(),
                                    "walk check: variable %llu has value %u",
                                    static_cast<unsigned long long>(v), values[v]);

    zoq::vec<std::uint64_t> breaks = zoq::vec<std::uint64_t>::filled(n, 0);
    std::uint64_t unsatisfied = 0;
    for (std::uint64_t i = 0; i < state.clause_count; ++i) {
        std::uint64_t true_literals = 0, true_variables_sum = 0;
        const auto literals = state.slots.at(i);
        for (std::uint32_t k = 0; k < literals.size(); ++k) {
            const literal_code code = literals.literal(k);
            const std::uint32_t variable = variable_of(code);
            if (variable >= n)
                zoq::raise_fault_format(std::source_location::current(),
                                        "walk check: clause %llu names variable %u of %llu",
                                        static_cast<unsigned long long>(i), variable,
                                        static_cast<unsigned long long>(n));
            if (values[variable] ^ (code & 1u)) {
                ++true_literals;
                true_variables_sum += variable;
            }
        }
        const typename truth::record record = records[i];
        const std::uint64_t payload = truth::payload(record);
        if (truth::true_literals(record) != true_literals)
            zoq::raise_fault_format(std::source_location::current(),
                                    "walk check: clause %llu records %llu true literals, has %llu",
                                    static_cast<unsigned long long>(i),
                                    static_cast<unsigned long long>(truth::true_literals(record)),
                                    static_cast<unsigned long long>(true_literals));
        if (true_literals == 0) {
            ++unsatisfied;
            if (payload >= unsat_count || unsat[payload] != i)
                zoq::raise_fault_format(std::source_location::current(),
                                        "walk check: unsatisfied clause %llu is not at position "
                                        "%llu of the unsatisfied list",
                                        static_cast<unsigned long long>(i),
                                        static_cast<unsigned long long>(payload));
        } else if (payload !=
                   truth::payload(truth::counted(1, static_cast<index_t>(true_variables_sum)))) {
            zoq::raise_fault_format(std::source_location::current(),
                                    "walk check: clause %llu records %llu as the sum of its true "
                                    "variables, which is %llu",
                                    static_cast<unsigned long long>(i),
                                    static_cast<unsigned long long>(payload),
                                    static_cast<unsigned long long>(true_variables_sum));
        }
        if (true_literals == 1) ++breaks.data()[true_variables_sum];
    }
    // Each clause without a true literal is at the position its record
    // names, so the list holds each of them once; the counts being equal, it
    // holds nothing else.
    if (unsatisfied != unsat_count)
        zoq::raise_fault_format(std::source_location::current(),
                                "walk check: %llu clauses are unsatisfied, the list holds %llu",
                                static_cast<unsigned long long>(unsatisfied),
                                static_cast<unsigned long long>(unsat_count));
    for (std::uint64_t v = 0; v < n; ++v)
        if (break_counts[v] != breaks.data()[v])
            zoq::raise_fault_format(std::source_location::current(),
                                    "walk check: variable %llu has break count %llu, not %llu",
                                    static_cast<unsigned long long>(v),
                                    static_cast<unsigned long long>(break_counts[v]),
                                    static_cast<unsigned long long>(breaks.data()[v]));
}

}  // namespace zoq_algorithms::satisfiability::walk
