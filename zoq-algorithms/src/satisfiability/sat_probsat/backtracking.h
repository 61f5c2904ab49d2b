// Backtracking in the decimation: a step either fixes the strongest free
// variables, as a round without backtracking does, or, with the rate given
// (settings.backtrack = r: r / (1 + r) of the steps), unfixes the decided
// variables the current surveys have become least sure of, and the surveys
// settle again (Marino, Parisi and Ricci-Tersenghi 2016).  A value fixed
// early on surveys that later ones contradict is taken back instead of
// leading the rounds to a contradiction, or to a remainder with no solution.
//
// What is kept: the decided literals in the order they were decided, not
// the literals propagation implied from them.  Unfixing drops the chosen
// decisions and builds the live marks, free literals and values again from
// the input by propagating the input's units and the remaining decisions:
// one pass over the clauses, about one sweep, where the step's settling
// costs several, and the state is then exactly what fixing the remaining
// decisions alone gives, with no undo trail to keep right.  Unit
// propagation is monotone, so a subset of decisions that propagated without
// a contradiction propagates without one again.  The surveys stay on their
// edges; a clause brought back to life starts from the survey it had when
// it died.
//
// A decided variable's bias as if it were free: each clause it sits in
// sends it the survey computed, as a sweep would, from the messages of the
// clause's other free literals (their products with this clause's factor
// divided out when the clause is live; a clause the variable satisfies is
// dead and in no product already); a clause with another true literal
// sends 0, and a false literal takes no part.  This reads the surveys the
// sweeps keep anyway, where keeping the edges of decided variables in the
// sweeps would make every sweep dearer for one read per step; the surveys
// read are those of the formula with the variable fixed, the approximation
// the step accepts.  A decision's certainty is its bias towards the value
// it was given (negative when the surveys now point the other way), and the
// least certain are unfixed: as many as a fixing step would fix now, so
// that with r below 1 the steps make headway on average (at r = 1 they
// would undo as much as they do), and a step limit ends a decimation that
// does not.
//
// The unfixing steps and their settling make a decimation dearer, which
// pays only where plain decimation fails: the solver backtracks from a
// given attempt on (search_parameters.h), so that the first attempt, which
// ends well on most instances below the threshold, costs what it did.
//
// Part of survey_decimation.cpp's translation unit (survey_state.h).
#pragma once

#include <algorithm>
#include <cstdint>
#include <source_location>

#include "check.h"
#include "containers/vec.h"
#include "fault.h"
#include "satisfiability/sat_probsat/bias_ranking.h"
#include "satisfiability/sat_probsat/decimation_literals.h"
#include "satisfiability/sat_probsat/survey_state.h"
#include "satisfiability/sat_probsat/unit_propagation.h"

namespace zoq_algorithms::satisfiability::sat_probsat {

namespace {

// Whether a step unfixes: a draw u in [0, 1) below r / (1 + r), as
// u (1 + r) < r.
inline bool unfixing_step(double rate, zoq::rng::chacha12_rng &rng) {
#pragma clang fp contract(off)
    zoq::rng::chacha12_rng::draw_cursor draws(rng);
    return unit_draw(draws) * (1.0 + rate) < rate;
}

// Orders decisions by their certainty, least first, then by the index.
inline bool less_certain(const ranked_variable &a, const ranked_variable &b) noexcept {
    if (a.strength != b.strength) return a.strength < b.strength;
    return a.variable < b.variable;
}

// Called before any value is fixed: the live marks then are those the
// replay starts from.
inline void survey_state::prepare_backtracking() {
    keeps_decisions_ = true;
    decisions_ = zoq::vec<std::uint32_t>::with_capacity(n_);
    starts_live_ = live_.clone();
    unfixing_ = zoq::vec<std::uint8_t>::filled(n_, 0);
}

inline double survey_state::certainty_of(std::uint32_t variable) const noexcept {
#pragma clang fp contract(off)
    const std::uint32_t *starts = clause_starts_.data();
    const std::uint32_t *codes = edge_codes_.data();
    const std::uint32_t *code_starts = code_starts_.data();
    const std::uint32_t *code_clauses = code_clauses_.data();
    const float *unforced = unforced_.data();
    const double *products = products_.data();
    const std::uint8_t *values = values_.data();
    const std::uint8_t *live = live_.data();
    const std::uint8_t *starts_live = starts_live_.data();
    // Per sign, the chance that none of the variable's clauses forces it.
    double unforced_by[2] = {1.0, 1.0};
    for (std::uint32_t sign = 0; sign < 2; ++sign) {
        const std::uint32_t code = 2 * variable + sign;
        for (std::uint32_t i = code_starts[code]; i < code_starts[code + 1]; ++i) {
            const std::uint32_t c = code_clauses[i];
            if (!starts_live[c]) continue;  // a tautology
            double survey = 1.0;
            for (std::uint32_t j = starts[c]; j < starts[c + 1]; ++j) {
                const std::uint32_t other = codes[j];
                if (other == code) continue;
                const std::uint8_t value = values[other >> 1];
                if (value == free_value) {
                    const double same = live[c] ? products[other] / unforced[j] : products[other];
                    survey *= chances_against(same, products[other ^ 1]);
                } else if (value == value_making_true(other)) {
                    survey = 0.0;
                    break;
                }
            }
            unforced_by[sign] = __builtin_fmax(
                unforced_by[sign] * (1.0 - __builtin_fmin(survey, survey_ceiling)), product_floor);
        }
    }
    const double bias = bias_between(unforced_by[0], unforced_by[1]);
    return values[variable] == 1 ? bias : -bias;
}

// The free variables of live clauses: those a fixing step ranks.
inline std::uint64_t survey_state::free_live_variables() const noexcept {
    const std::uint8_t *values = values_.data();
    std::uint64_t count = 0;
    for (std::uint32_t v = 0; v < n_; ++v)
        if (values[v] == free_value && (occurs_live(2 * v) || occurs_live(2 * v + 1))) ++count;
    return count;
}

inline std::uint64_t survey_state::unfix_weakest(double fraction,
                                                 zoq::vec<ranked_variable> &ranked) {
    ZOQ_ASSERT(keeps_decisions_ && decisions_.size() != 0);
    ranked.clear();
    const std::uint32_t *decisions = decisions_.data();
    for (std::uint64_t i = 0; i < decisions_.size(); ++i) {
        const std::uint32_t variable = decisions[i] >> 1;
        ranked.push({certainty_of(variable), variable, value_making_true(decisions[i])});
    }
    auto count = static_cast<std::uint64_t>(fraction * static_cast<double>(free_live_variables()));
    count = std::clamp<std::uint64_t>(count, 1, ranked.size());
    ranked_variable *first = ranked.data();
    std::nth_element(first, first + (count - 1), first + ranked.size(), less_certain);
    std::uint8_t *unfixing = unfixing_.data();
    for (std::uint64_t i = 0; i < count; ++i) unfixing[first[i].variable] = 1;
    std::uint64_t kept = 0;
    std::uint32_t *kept_decisions = decisions_.data();
    for (std::uint64_t i = 0; i < decisions_.size(); ++i) {
        const std::uint32_t code = kept_decisions[i];
        if (unfixing[code >> 1]) {
            unfixing[code >> 1] = 0;
            continue;
        }
        kept_decisions[kept++] = code;
    }
    while (decisions_.size() > kept) decisions_.pop();
    if constexpr (!zoq::checked_build) {
        replay_decisions();
    } else {
        const zoq::vec<std::uint8_t> before = values_.clone();
        replay_decisions();
        // Unfixing only frees: every value fixed now was fixed the same
        // before, and every kept decision holds its value.
        for (std::uint64_t v = 0; v < n_; ++v)
            if (values_.data()[v] != free_value && values_.data()[v] != before.data()[v])
                zoq::raise_fault_format(std::source_location::current(),
                                        "unfixing check: variable %llu was %u, now fixed to %u",
                                        static_cast<unsigned long long>(v), before.data()[v],
                                        values_.data()[v]);
        check_decisions();
    }
    return count;
}

// The state from the input: the input's units and the kept decisions
// propagated, as the rounds that decided them left it.
inline void survey_state::replay_decisions() {
    const std::uint32_t *starts = clause_starts_.data();
    std::uint8_t *values = values_.data();
    std::uint8_t *live = live_.data();
    std::uint8_t *open = open_.data();
    const std::uint8_t *starts_live = starts_live_.data();
    for (std::uint64_t v = 0; v < n_; ++v) values[v] = free_value;
    queue_.clear();
    for (std::uint64_t c = 0; c < m_; ++c) {
        live[c] = starts_live[c];
        open[c] = static_cast<std::uint8_t>(starts[c + 1] - starts[c]);
        if (live[c] && open[c] == 1) queue_.push(edge_codes_.data()[starts[c]]);
    }
    for (std::uint64_t i = 0; i < decisions_.size(); ++i) queue_.push(decisions_.data()[i]);
    if (!propagate())
        zoq::raise_fault(
            "unfixing: the kept decisions no longer propagate without a "
            "contradiction");
}

inline void survey_state::check_decisions() const {
    for (std::uint64_t i = 0; i < decisions_.size(); ++i) {
        const std::uint32_t code = decisions_.data()[i];
        if (values_.data()[code >> 1] != value_making_true(code))
            zoq::raise_fault_format(std::source_location::current(),
                                    "decision check: decision %llu, literal code %u, does not "
                                    "hold: its variable is %u",
                                    static_cast<unsigned long long>(i), code,
                                    values_.data()[code >> 1]);
    }
}

}  // namespace

}  // namespace zoq_algorithms::satisfiability::sat_probsat
