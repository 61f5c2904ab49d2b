// Unit propagation of fixed values: each literal made true kills the
// clauses it satisfies and takes itself out of the free literals of the
// others; a clause left with one free literal makes it true in turn, and a
// clause left with none is a contradiction.
//
// Part of survey_decimation.cpp's translation unit (survey_state.h).
#pragma once

#include <cstdint>
#include <source_location>
#include <utility>

#include "check.h"
#include "containers/vec.h"
#include "fault.h"
#include "satisfiability/sat_probsat/decimation_literals.h"
#include "satisfiability/sat_probsat/survey_state.h"

namespace zoq_algorithms::satisfiability::sat_probsat {

namespace {

inline bool survey_state::propagate_input_units() {
    for (std::uint64_t c = 0; c < m_; ++c) {
        if (!live_[c]) continue;
        if (open_[c] == 0) return false;
        if (open_[c] == 1) queue_.push(edge_codes_[clause_starts_[c]]);
    }
    return propagate();
}

[[gnu::always_inline]] inline void survey_state::swap_edges(std::uint32_t e,
                                                            std::uint32_t other) noexcept {
    std::swap(edge_codes_[e], edge_codes_[other]);
    std::swap(unforced_[e], unforced_[other]);
}

// Unit propagation of the queued literals: each is made true, the
// clauses it satisfies die, the others lose a literal; a clause left
// with one queues it, a clause left with none is a contradiction.
//
// A clause keeps its free literals first: the literal made false
// changes places with the clause's last free one (swap_edges), so that a
// sweep reads only free literals.
inline bool survey_state::propagate() {
    const std::uint32_t *codes = edge_codes_.data();
    const std::uint32_t *code_clauses = code_clauses_.data();
    const std::uint32_t *code_starts = code_starts_.data();
    const std::uint32_t *starts = clause_starts_.data();
    std::uint8_t *open = open_.data();
    std::uint8_t *live = live_.data();
    std::uint8_t *values = values_.data();
    for (std::uint64_t next = 0; next < queue_.size(); ++next) {
        const std::uint32_t code = queue_[next];
        const std::uint32_t variable = code >> 1;
        const std::uint8_t value = (code & 1) ? 0 : 1;
        if (values[variable] == value) continue;
        if (values[variable] != free_value) return false;
        values[variable] = value;
        for (std::uint32_t i = code_starts[code]; i < code_starts[code + 1]; ++i)
            live[code_clauses[i]] = 0;
        const std::uint32_t falsified = code ^ 1;
        for (std::uint32_t i = code_starts[falsified]; i < code_starts[falsified + 1]; ++i) {
            const std::uint32_t c = code_clauses[i];
            if (!live[c]) continue;
            // A live clause's literal of a variable free until now is free:
            // it is among the clause's first open[c] edges.
            const std::uint32_t last = starts[c] + open[c] - 1;
            std::uint32_t e = starts[c];
            while (codes[e] != falsified) {
                ++e;
                ZOQ_ASSERT(e <= last);
            }
            if (e != last) swap_edges(e, last);
            if (--open[c] == 0) return false;
            if (open[c] == 1) queue_.push(codes[starts[c]]);
        }
    }
    queue_.clear();
    if constexpr (zoq::checked_build) check_fixed_values();
    return true;
}

inline void survey_state::check_fixed_values() const {
    const std::uint32_t *starts = clause_starts_.data();
    const std::uint32_t *codes = edge_codes_.data();
    const std::uint8_t *values = values_.data();
    const std::uint8_t *live = live_.data();
    const std::uint8_t *open = open_.data();
    zoq::vec<std::uint32_t> in_clause = zoq::vec<std::uint32_t>::filled(2 * n_, no_index);
    for (std::uint64_t c = 0; c < m_; ++c) {
        bool tautology = false, satisfied = false;
        for (std::uint32_t e = starts[c]; e < starts[c + 1]; ++e) {
            in_clause.data()[codes[e]] = static_cast<std::uint32_t>(c);
            tautology = tautology || in_clause.data()[codes[e] ^ 1] == c;
            satisfied = satisfied || values[codes[e] >> 1] == value_making_true(codes[e]);
        }
        const bool should_live = !tautology && !satisfied;
        if (live[c] != (should_live ? 1 : 0))
            zoq::raise_fault_format(std::source_location::current(),
                                    "fixed-value check: clause %llu is marked %s, but %s",
                                    static_cast<unsigned long long>(c), live[c] ? "live" : "dead",
                                    tautology   ? "it is a tautology"
                                    : satisfied ? "a fixed value satisfies it"
                                                : "no fixed value satisfies it");
        if (!live[c]) continue;
        if (open[c] < 2)
            zoq::raise_fault_format(std::source_location::current(),
                                    "fixed-value check: live clause %llu is left with %u free "
                                    "literals",
                                    static_cast<unsigned long long>(c), open[c]);
        for (std::uint32_t e = starts[c]; e < starts[c + 1]; ++e) {
            const bool free = values[codes[e] >> 1] == free_value;
            if (free != (e < starts[c] + open[c]))
                zoq::raise_fault_format(std::source_location::current(),
                                        "fixed-value check: live clause %llu has %s literal "
                                        "code %u at edge %u, past its first %u",
                                        static_cast<unsigned long long>(c), free ? "free" : "false",
                                        codes[e], e, open[c]);
        }
    }
    // Each code lists each clause it occurs in, once, and nothing else: as
    // many entries as it has edges, each a clause that holds it.
    zoq::vec<std::uint32_t> edges_of = zoq::vec<std::uint32_t>::filled(2 * n_, 0);
    for (std::uint64_t e = 0; e < edge_codes_.size(); ++e) ++edges_of.data()[codes[e]];
    for (std::uint64_t code = 0; code < 2 * n_; ++code) {
        const std::uint32_t first = code_starts_.data()[code], end = code_starts_.data()[code + 1];
        if (end - first != edges_of.data()[code])
            zoq::raise_fault_format(std::source_location::current(),
                                    "fixed-value check: literal code %llu lists %u clauses, "
                                    "but occurs %u times",
                                    static_cast<unsigned long long>(code), end - first,
                                    edges_of.data()[code]);
        for (std::uint32_t i = first; i < end; ++i) {
            const std::uint32_t c = code_clauses_.data()[i];
            bool holds = false;
            if (c < m_ && (i == first || code_clauses_.data()[i - 1] < c))
                for (std::uint32_t e = starts[c]; e < starts[c + 1] && !holds; ++e)
                    holds = codes[e] == code;
            if (!holds)
                zoq::raise_fault_format(std::source_location::current(),
                                        "fixed-value check: literal code %llu lists clause %u, "
                                        "which does not hold it or is listed out of order",
                                        static_cast<unsigned long long>(code), c);
        }
    }
}

}  // namespace

}  // namespace zoq_algorithms::satisfiability::sat_probsat
