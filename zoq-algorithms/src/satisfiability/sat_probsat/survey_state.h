// The state of one decimation: the formula as decimation sees it (each
// clause's distinct literals as its edges, the edges of each literal code),
// the surveys on the edges, the values fixed so far and the clauses they
// leave live.  The work on it is in one file per part:
//
//   survey_sweep.h      the survey messages: sweeps until the surveys settle
//   bias_ranking.h      ranking the free variables by their bias, and fixing
//   unit_propagation.h  unit propagation of the fixed values
//   backtracking.h      unfixing the decisions the surveys have become least
//                       sure of
//
// and survey_decimation.cpp runs the rounds.  The state and its parts are
// one translation unit, survey_decimation.cpp, which includes these headers
// and nothing else does: with internal linkage and every part in view, the
// compiler inlines the parts into the rounds' loops (the sweep's body runs
// once per live clause and sweep, where a call would cost more than the
// work), and no other unit carries a copy.
//
// Each part asserts its invariants in the checked build (ZOQ_CHECKED), and
// has a recount for the state it leaves (check_* below), which the checked
// build runs after every round.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

#include "check.h"
#include "containers/vec.h"
#include "rng/chacha12_rng.h"
#include "satisfiability/sat_probsat/decimation_literals.h"
#include "satisfiability/sat_probsat/survey_decimation.h"
#include "zoq/plugin_abi.h"

namespace zoq_algorithms::satisfiability::sat_probsat {

namespace {

// A uniform draw in [0, 1): the top 53 bits of one 64-bit draw.
double unit_draw(zoq::rng::chacha12_rng::draw_cursor &draws) {
    return static_cast<double>(draws.next_u64() >> 11) * 0x1.0p-53;
}

// A free variable's bias and its index (bias_ranking.h).
struct ranked_variable;

// The edges of a clause of two or three free literals, one lane each
// (survey_sweep.h), and an edge's arithmetic on them or on one double; and
// their factors as the edges keep them, in single precision, loaded and
// stored at once.
using lanes2 = double __attribute__((ext_vector_type(2)));
using lanes3 = double __attribute__((ext_vector_type(3)));
using narrow2 = float __attribute__((ext_vector_type(2)));
using narrow3 = float __attribute__((ext_vector_type(3)));
template <typename lanes>
inline constexpr int lane_count = 1;
template <>
inline constexpr int lane_count<lanes2> = 2;
template <>
inline constexpr int lane_count<lanes3> = 3;
template <>
inline constexpr int lane_count<narrow2> = 2;
template <>
inline constexpr int lane_count<narrow3> = 3;
template <typename lanes>
double lane(lanes values, int j) noexcept {
    if constexpr (lane_count<lanes> == 1)
        return values;
    else
        return values[j];
}

// A live clause as a round's sweeps read it: where its edges start and how
// many of them are free.  Fixed for the round: propagation runs between
// rounds only.
struct live_clause {
    std::uint32_t start;
    std::uint32_t open;
};

class survey_state {
public:
    // Returns false (leaving the state unusable) for inputs outside what
    // decimation takes.
    bool build(const zoq_challenge &challenge);

    // The survey messages (survey_sweep.h).
    void draw_surveys(zoq::rng::chacha12_rng &rng);
    // Iterates the surveys of the live clauses, from those the last round
    // left, until they settle; false when they do not within `sweeps`
    // sweeps.
    bool settle(const decimation_settings &settings, std::uint64_t &sweeps_done);
    // The largest survey of a live clause's free literal.
    double largest_survey() const;
    // Faults unless every survey of a live clause's free literal is a
    // probability below the survey ceiling, and every literal code's product
    // is the product of its factors (1 - survey) over the live clauses,
    // floored, up to rounding.
    void check_surveys() const;

    // Ranking and fixing (bias_ranking.h): fixes the share `fraction` (at
    // least one) of the free variables of live clauses with the strongest
    // biases, and propagates.  False on a contradiction.
    bool fix_strongest(double fraction, double rank_noise, zoq::vec<ranked_variable> &ranked,
                       zoq::rng::chacha12_rng &rng);

    // Unit propagation (unit_propagation.h): empty clauses and the input's
    // unit clauses, before any survey.
    bool propagate_input_units();
    // Faults unless the clauses' live marks and free literals are what the
    // fixed values give once propagation is done: a clause is live exactly
    // when it is no tautology and none of its literals is true, a live
    // clause keeps its free literals (at least two: no unit is left, no
    // clause falsified) first and its false ones after, and every literal
    // code's edge list holds exactly the edges of that code.
    void check_fixed_values() const;

    // Backtracking (backtracking.h): keeps the decided literals, in the
    // order they were decided, so that a set of them can be unfixed.
    void prepare_backtracking();
    bool has_decisions() const noexcept { return decisions_.size() != 0; }
    // Unfixes the decisions whose bias, computed from the current surveys
    // as if their variables were free, agrees least with their values: as
    // many as a round would fix (at least one).  Returns how many.
    std::uint64_t unfix_weakest(double fraction, zoq::vec<ranked_variable> &ranked);
    // Faults unless every kept decision holds its value.
    void check_decisions() const;

    const zoq::vec<std::uint8_t> &values() const noexcept { return values_; }
    zoq::vec<std::uint8_t> take_values() { return std::move(values_); }

private:
    // A survey is kept below 1 by this much, so that no factor (1 - survey)
    // is 0 and every product can have one factor divided out again.
    static constexpr double survey_ceiling = 1.0 - 0x1.0p-40;
    // No product falls below this, so that a literal's message always has a
    // positive denominator.  A product reaches it only over some 25 factors
    // at their floor: never on formulas of the field, where it changes
    // nothing, but possible on a literal of many occurrences.
    static constexpr double product_floor = 0x1.0p-1000;
    // How far rounding may take a computed probability out of [0, 1]: the
    // products lose a few ulps to each factor divided out and multiplied
    // back, far below this, while a fault (a factor left behind, a NaN) is
    // far above it or fails every comparison.
    static constexpr double rounding_slack = 0x1.0p-20;
    static constexpr bool is_probability(double p) noexcept {
        return p >= -rounding_slack && p <= 1.0 + rounding_slack;
    }

    // survey_sweep.h
    void collect_live_clauses();
    void check_live_groups() const;
    void multiply_products();
    struct literal_message;
    static literal_message message_of(const double *products, double unforced,
                                      std::uint32_t code) noexcept;
    static double exchange(float *unforced, double old, double *products, std::uint32_t code,
                           double others, double updated) noexcept;
    // An edge's arithmetic, on one double or one lane per edge of a short
    // clause: the chance that the other clauses force the literal against
    // this clause, the new factor (1 - survey), and the floored product.
    template <typename lanes>
    static lanes chances_against(lanes same, lanes opposite) noexcept;
    template <typename lanes>
    static lanes fresh_factors(lanes updated) noexcept;
    template <typename lanes>
    static lanes floored(lanes product) noexcept;
    template <typename lanes>
    static lanes kept_factors(lanes factors) noexcept;
    template <bool prefetch>
    bool sweep_until_settled(const decimation_settings &settings, std::uint64_t &sweeps_done);
    template <bool prefetch>
    double sweep_once();
    // How many clauses ahead of the one it updates a prefetching sweep asks
    // for products: far enough that they arrive in time, near enough that
    // they are still in the cache when used.
    static constexpr std::uint64_t prefetch_distance = 16;

    // bias_ranking.h
    bool occurs_live(std::uint32_t code) const noexcept;

    // backtracking.h
    void record_decision(std::uint32_t code) {
        if (keeps_decisions_) decisions_.push(code);
    }
    double certainty_of(std::uint32_t variable) const noexcept;
    std::uint64_t free_live_variables() const noexcept;
    void replay_decisions();

    // unit_propagation.h
    bool propagate();
    // Edges `e` and `other` of one clause change places, each with its factor
    // (1 - survey).  Propagation moves a literal made false past the clause's
    // free ones so; the literal lists name clauses, not edges, and stay as
    // they are.
    void swap_edges(std::uint32_t e, std::uint32_t other) noexcept;

    std::uint64_t n_ = 0;  // variables
    std::uint64_t m_ = 0;  // input clauses
    // Clause c's edges are [clause_starts_[c], clause_starts_[c + 1]), its
    // open_[c] free ones first; per edge its literal code and 1 - its survey
    // (the chance that the clause does not force the literal's variable),
    // kept in place of the survey since that factor is what every reader
    // takes, in single precision (survey_sweep.h, exchange).
    zoq::vec<std::uint32_t> clause_starts_;
    zoq::vec<std::uint32_t> edge_codes_;
    zoq::vec<float> unforced_;
    // A byte a clause: decimation takes clauses of at most max_open_literals
    // distinct literals (random k-SAT's are far shorter).
    static constexpr std::uint32_t max_open_literals = 255;
    zoq::vec<std::uint8_t> open_;
    // The clauses in which literal code k occurs are code_clauses_[
    // code_starts_[k], code_starts_[k + 1]), each once (a clause's literals
    // are distinct); per code the product of (1 - survey) over its edges in
    // the live clauses where it is free.
    zoq::vec<std::uint32_t> code_starts_;
    zoq::vec<std::uint32_t> code_clauses_;
    zoq::vec<double> products_;
    // Per variable 0, 1 or free_value; per clause whether it is live: none
    // of its literals is true yet (a tautology starts dead).
    zoq::vec<std::uint8_t> values_;
    zoq::vec<std::uint8_t> live_;
    // Literals to make true; the live clauses of the round; room for one
    // long clause's messages.
    zoq::vec<std::uint32_t> queue_;
    // The live clauses of the round, grouped by their free count: at the
    // front those of three free literals, by the start of their edges; at
    // the back the longer ones, by index, and behind them those of two, by
    // start; dead clauses leave the room between.  A sweep runs one loop
    // per group, so that a short clause costs no test of its count and no
    // look-up of its start; one entry a clause is half the room of keeping
    // each one's start and count.
    zoq::vec<std::uint32_t> live_clauses_;
    std::uint64_t threes_end_ = 0;
    std::uint64_t longer_begin_ = 0;
    std::uint64_t twos_begin_ = 0;
    // Calls visit(clause) for every live clause of the round.
    template <typename visitor>
    void for_each_live(visitor &&visit) const {
        const std::uint32_t *list = live_clauses_.data();
        for (std::uint64_t i = 0; i < threes_end_; ++i) visit(live_clause{list[i], 3});
        for (std::uint64_t i = longer_begin_; i < twos_begin_; ++i)
            visit(live_clause{clause_starts_.data()[list[i]], open_.data()[list[i]]});
        for (std::uint64_t i = twos_begin_; i < m_; ++i) visit(live_clause{list[i], 2});
    }
    zoq::vec<double> scratch_;
    // Backtracking's: the decided literals in order (not the ones
    // propagation implied), each clause's live mark before any value was
    // fixed, and per variable a mark of the decisions being unfixed.
    bool keeps_decisions_ = false;
    zoq::vec<std::uint32_t> decisions_;
    zoq::vec<std::uint8_t> starts_live_;
    zoq::vec<std::uint8_t> unfixing_;
};

// The formula as edges, from the challenge's clauses.
inline bool survey_state::build(const zoq_challenge &challenge) {
    if (challenge.num_variables == 0 || challenge.num_variables >= std::uint64_t{1} << 31 ||
        challenge.clauses.length >= no_index)
        return false;
    n_ = challenge.num_variables;
    m_ = challenge.clauses.length;
    const auto *input = static_cast<const zoq_list *>(challenge.clauses.data);
    std::uint64_t literal_count = 0;
    for (std::uint64_t c = 0; c < m_; ++c) {
        literal_count += input[c].length;
        const auto *literals = static_cast<const std::int32_t *>(input[c].data);
        for (std::uint64_t k = 0; k < input[c].length; ++k) {
            const std::int64_t literal = literals[k];
            if (literal == 0 || literal > static_cast<std::int64_t>(n_) ||
                -literal > static_cast<std::int64_t>(n_))
                return false;
        }
    }
    if (literal_count >= no_index) return false;

    // Distinct literals of each clause; a clause with a variable of both
    // signs is satisfied by every assignment and is left out.
    clause_starts_ = zoq::vec<std::uint32_t>::filled(m_ + 1, 0);
    edge_codes_ = zoq::vec<std::uint32_t>::with_capacity(literal_count);
    zoq::vec<std::uint32_t> seen_in = zoq::vec<std::uint32_t>::filled(2 * n_, no_index);
    live_ = zoq::vec<std::uint8_t>::filled(m_, 0);
    std::uint32_t *seen = seen_in.data();
    for (std::uint64_t c = 0; c < m_; ++c) {
        clause_starts_[c] = static_cast<std::uint32_t>(edge_codes_.size());
        const auto *literals = static_cast<const std::int32_t *>(input[c].data);
        bool tautology = false;
        for (std::uint64_t k = 0; k < input[c].length; ++k) {
            const std::uint32_t code = code_of(literals[k]);
            if (seen[code ^ 1] == c) tautology = true;
            if (seen[code] == c) continue;
            seen[code] = static_cast<std::uint32_t>(c);
            edge_codes_.push(code);
        }
        if (tautology) {
            // Its edges stay, unused: a dead clause is never read again.
            continue;
        }
        live_[c] = 1;
    }
    clause_starts_[m_] = static_cast<std::uint32_t>(edge_codes_.size());
    const std::uint64_t edges = edge_codes_.size();
    for (std::uint64_t c = 0; c < m_; ++c)
        if (clause_starts_[c + 1] - clause_starts_[c] > max_open_literals) return false;

    // The clauses of each literal code, as one flat array.
    code_starts_ = zoq::vec<std::uint32_t>::filled(2 * n_ + 1, 0);
    std::uint32_t *code_starts = code_starts_.data();
    for (std::uint32_t e = 0; e < edges; ++e) ++code_starts[edge_codes_[e] + 1];
    for (std::uint64_t code = 0; code < 2 * n_; ++code) code_starts[code + 1] += code_starts[code];
    code_clauses_ = zoq::vec<std::uint32_t>::filled(edges, 0);
    zoq::vec<std::uint32_t> fill = zoq::vec<std::uint32_t>::filled(2 * n_, 0);
    for (std::uint64_t c = 0; c < m_; ++c)
        for (std::uint32_t e = clause_starts_[c]; e < clause_starts_[c + 1]; ++e) {
            const std::uint32_t code = edge_codes_[e];
            code_clauses_[code_starts[code] + fill[code]++] = static_cast<std::uint32_t>(c);
        }

    values_ = zoq::vec<std::uint8_t>::filled(n_, free_value);
    open_ = zoq::vec<std::uint8_t>::filled(m_, 0);
    for (std::uint64_t c = 0; c < m_; ++c)
        open_[c] = static_cast<std::uint8_t>(clause_starts_[c + 1] - clause_starts_[c]);
    unforced_ = zoq::vec<float>::filled(edges, 1.0f);
    products_ = zoq::vec<double>::filled(2 * n_, 1.0);
    queue_ = zoq::vec<std::uint32_t>::with_capacity(n_);
    live_clauses_ = zoq::vec<std::uint32_t>::filled(m_, 0);
    std::uint64_t longest = 0;
    for (std::uint64_t c = 0; c < m_; ++c)
        longest = std::max<std::uint64_t>(longest, clause_starts_[c + 1] - clause_starts_[c]);
    scratch_ = zoq::vec<double>::filled(3 * (longest + 1), 0.0);
    return true;
}

}  // namespace

}  // namespace zoq_algorithms::satisfiability::sat_probsat
