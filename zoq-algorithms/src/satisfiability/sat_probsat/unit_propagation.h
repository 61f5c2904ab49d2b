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

[[gnu::always_inline]] inline void survey_state::swap_edges(const edge_lists &lists,
                                                            std::uint32_t entry, std::uint32_t e,
                                                            std::uint32_t code,
                                                            std::uint32_t other) noexcept {
    ZOQ_ASSERT(lists.codes[e] == code && lists.code_edges[entry] == e);
    const std::uint32_t moved = lists.codes[other];
    for (std::uint32_t j = lists.code_starts[moved];; ++j) {
        ZOQ_ASSERT(j < lists.code_starts[moved + 1]);
        if (lists.code_edges[j] == other) {
            lists.code_edges[j] = e;
            break;
        }
    }
    lists.codes[other] = code;
    lists.codes[e] = moved;
    std::swap(lists.unforced[e], lists.unforced[other]);
    lists.code_edges[entry] = other;
}

// Unit propagation of the queued literals: each is made true, the
// clauses it satisfies die, the others lose a literal; a clause left
// with one queues it, a clause left with none is a contradiction.
//
// A clause keeps its free literals first: the literal made false
// changes places with the clause's last free one (swap_edges), so that a
// sweep reads only free literals.
inline bool survey_state::propagate() {
    std::uint32_t *codes = edge_codes_.data();
    double *unforced = unforced_.data();
    std::uint32_t *code_edges = code_edges_.data();
    const std::uint32_t *code_starts = code_starts_.data();
    const edge_lists lists{codes, unforced, code_edges, code_starts};
    const std::uint32_t *edge_clauses = edge_clauses_.data();
    const std::uint32_t *starts = clause_starts_.data();
    std::uint32_t *open = open_.data();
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
            live[edge_clauses[code_edges[i]]] = 0;
        const std::uint32_t falsified = code ^ 1;
        for (std::uint32_t i = code_starts[falsified]; i < code_starts[falsified + 1]; ++i) {
            const std::uint32_t e = code_edges[i];
            const std::uint32_t c = edge_clauses[e];
            if (!live[c]) continue;
            // A live clause's literal of a variable free until now is free.
            ZOQ_ASSERT(e >= starts[c] && e < starts[c] + open[c]);
            const std::uint32_t last = starts[c] + open[c] - 1;
            if (e != last) swap_edges(lists, i, e, falsified, last);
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
    const std::uint32_t *open = open_.data();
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
    const std::uint64_t edges = edge_codes_.size();
    zoq::vec<std::uint8_t> listed = zoq::vec<std::uint8_t>::filled(edges, 0);
    for (std::uint64_t code = 0; code < 2 * n_; ++code)
        for (std::uint32_t i = code_starts_.data()[code]; i < code_starts_.data()[code + 1]; ++i) {
            const std::uint32_t e = code_edges_.data()[i];
            if (e >= edges || codes[e] != code || listed.data()[e])
                zoq::raise_fault_format(std::source_location::current(),
                                        "fixed-value check: literal code %llu lists edge %u, "
                                        "which is not one of its own",
                                        static_cast<unsigned long long>(code), e);
            listed.data()[e] = 1;
        }
}

}  // namespace

}  // namespace zoq_algorithms::satisfiability::sat_probsat
