// The survey messages: the sweeps that compute, for every live clause and
// each of its free literals, the probability that the clause forces the
// literal's variable, from the other clauses' current surveys, until no
// survey moves by more than the tolerance.
//
// The surveys are computed in IEEE double arithmetic with +, -, *, / and
// the exact min, max and absolute value only, without fused operations,
// which give the same bits on every target.
//
// Part of survey_decimation.cpp's translation unit (survey_state.h).
#pragma once

#include <cstdint>
#include <source_location>

#include "check.h"
#include "containers/vec.h"
#include "fault.h"
#include "satisfiability/sat_probsat/survey_state.h"

namespace zoq_algorithms::satisfiability::sat_probsat {

namespace {

inline void survey_state::draw_surveys(zoq::rng::chacha12_rng &rng) {
#pragma clang fp contract(off)
    zoq::rng::chacha12_rng::draw_cursor draws(rng);
    float *unforced = unforced_.data();
    for (std::uint64_t e = 0; e < unforced_.size(); ++e)
        unforced[e] = static_cast<float>(1.0 - unit_draw(draws) * survey_ceiling);
}

inline bool survey_state::settle(const decimation_settings &settings, std::uint64_t &sweeps_done) {
    collect_live_clauses();
    multiply_products();
    return settings.prefetch ? sweep_until_settled<true>(settings, sweeps_done)
                             : sweep_until_settled<false>(settings, sweeps_done);
}

template <bool prefetch>
inline bool survey_state::sweep_until_settled(const decimation_settings &settings,
                                              std::uint64_t &sweeps_done) {
    for (std::uint32_t sweep = 0; sweep < settings.sweeps_per_round; ++sweep) {
        ++sweeps_done;
        if (sweep_once<prefetch>() <= settings.tolerance) {
            if constexpr (zoq::checked_build) check_surveys();
            return true;
        }
    }
    if constexpr (zoq::checked_build) check_surveys();
    return false;
}

inline double survey_state::largest_survey() const {
#pragma clang fp contract(off)
    const float *unforced = unforced_.data();
    double smallest = 1.0;
    for_each_live([&](live_clause clause) {
        for (std::uint32_t e = clause.start; e < clause.start + clause.open; ++e)
            smallest = __builtin_fmin(smallest, unforced[e]);
    });
    return 1.0 - smallest;
}

inline void survey_state::collect_live_clauses() {
    // One pass puts the clauses of three free literals at the front and the
    // others at the back, from the end down; a pass over the back, a small
    // share, then moves the longer ones ahead of those of two, and lists
    // those of two by their start.
    std::uint32_t *list = live_clauses_.data();
    const std::uint8_t *live = live_.data();
    const std::uint8_t *open = open_.data();
    const std::uint32_t *starts = clause_starts_.data();
    std::uint64_t front = 0, back = m_;
    for (std::uint64_t c = 0; c < m_; ++c) {
        if (!live[c]) continue;
        if (open[c] == 3)
            list[front++] = starts[c];
        else
            list[--back] = static_cast<std::uint32_t>(c);
    }
    threes_end_ = front;
    longer_begin_ = back;
    std::uint64_t longer_end = back;
    for (std::uint64_t i = back; i < m_; ++i) {
        const std::uint32_t c = list[i];
        if (open[c] > 3) {
            list[i] = list[longer_end];
            list[longer_end++] = c;
        }
    }
    twos_begin_ = longer_end;
    for (std::uint64_t i = longer_end; i < m_; ++i) list[i] = starts[list[i]];
    if constexpr (zoq::checked_build) check_live_groups();
}

// Faults unless the groups list every live clause once, each in the group
// of its free count.
inline void survey_state::check_live_groups() const {
    zoq::vec<std::uint8_t> listed = zoq::vec<std::uint8_t>::filled(m_, 0);
    // Edge starts rise with the clause index: a start names its clause.
    const std::uint32_t *starts = clause_starts_.data();
    const auto clause_at = [&](std::uint32_t start) {
        const std::uint32_t *above = std::upper_bound(starts, starts + m_ + 1, start);
        std::uint64_t c = static_cast<std::uint64_t>(above - starts) - 1;
        // Clauses without edges share a start: take the one that has them.
        while (c + 1 < m_ && starts[c + 1] == start) ++c;
        return c;
    };
    // A clause listed in a group of free count `open` (0: more than three).
    const auto tick = [&](std::uint64_t c, std::uint32_t open) {
        const bool fits = c < m_ && live_.data()[c] &&
                          (open == 0 ? open_.data()[c] > 3 : open_.data()[c] == open);
        if (!fits || listed.data()[c]++)
            zoq::raise_fault_format(std::source_location::current(),
                                    "live check: clause %llu is listed wrongly (group %u)",
                                    static_cast<unsigned long long>(c), open);
    };
    const std::uint32_t *list = live_clauses_.data();
    for (std::uint64_t i = 0; i < threes_end_; ++i) tick(clause_at(list[i]), 3);
    for (std::uint64_t i = longer_begin_; i < twos_begin_; ++i) tick(list[i], 0);
    for (std::uint64_t i = twos_begin_; i < m_; ++i) tick(clause_at(list[i]), 2);
    for (std::uint64_t c = 0; c < m_; ++c)
        if (live_.data()[c] && !listed.data()[c])
            zoq::raise_fault_format(std::source_location::current(),
                                    "live check: live clause %llu is not listed",
                                    static_cast<unsigned long long>(c));
}

// Per literal code, the product of (1 - survey) over the live clauses
// in which it is free.
inline void survey_state::multiply_products() {
#pragma clang fp contract(off)
    double *products = products_.data();
    for (std::uint64_t code = 0; code < 2 * n_; ++code) products[code] = 1.0;
    const std::uint32_t *codes = edge_codes_.data();
    const float *unforced = unforced_.data();
    for_each_live([&](live_clause clause) {
        for (std::uint32_t e = clause.start; e < clause.start + clause.open; ++e)
            products[codes[e]] = __builtin_fmax(products[codes[e]] * unforced[e], product_floor);
    });
}

// The message arithmetic, per edge or per lane of a short clause's edges
// (one lane each, lanes2 and lanes3): the lanes compute what one edge does,
// operation for operation, so that the surveys are the same to the bit.
//
// Without AVX a vector of three doubles is passed differently than with
// it; these functions have internal linkage and are inlined into the
// sweep, so that no call of them crosses a boundary where that matters.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wpsabi"

// A short clause's factors, loaded and stored as one vector: they lie side
// by side, and one access of the vector replaces one a lane.  memcpy, so
// that the access assumes no alignment beyond a float's.
template <typename narrow>
[[gnu::always_inline]] inline narrow load_narrow(const float *factors) noexcept {
    narrow value;
    __builtin_memcpy(&value, factors, sizeof(float) * lane_count<narrow>);
    return value;
}
template <typename narrow>
[[gnu::always_inline]] inline void store_narrow(float *factors, narrow value) noexcept {
    __builtin_memcpy(factors, &value, sizeof(float) * lane_count<narrow>);
}

// The chance that the other clauses force a literal's variable against
// this clause, from `same`, the product of its code's other factors (this
// edge's taken out), and the opposite code's product.
template <typename lanes>
[[gnu::always_inline]] inline lanes survey_state::chances_against(lanes same,
                                                                  lanes opposite) noexcept {
#pragma clang fp contract(off)
    const lanes against = (1.0 - opposite) * same;
    // against + (1 - same) opposite + same opposite: every case but the
    // one in which the literal is forced towards this clause.  At least
    // `opposite`, which is at least the product floor.
    const lanes total = against + opposite;
    // A message is a probability when the products it reads are; a product
    // that reached the floor keeps the floor's excess as it is divided and
    // multiplied again, and may exceed 1 until the next round.
    if constexpr (zoq::checked_build)
        for (int j = 0; j < lane_count<lanes>; ++j)
            ZOQ_ASSERT(!(is_probability(lane(same, j)) && is_probability(lane(opposite, j))) ||
                       (lane(total, j) > 0.0 && is_probability(lane(against, j) / lane(total, j))));
    return against / total;
}

// The factor 1 - survey of an edge that takes survey `updated`.
template <typename lanes>
[[gnu::always_inline]] inline lanes survey_state::fresh_factors(lanes updated) noexcept {
#pragma clang fp contract(off)
    const lanes ceiling = survey_ceiling;
    return 1.0 - __builtin_elementwise_min(updated, ceiling);
}

// A product, held at the floor.
template <typename lanes>
[[gnu::always_inline]] inline lanes survey_state::floored(lanes product) noexcept {
    const lanes floor = product_floor;
    return __builtin_elementwise_max(product, floor);
}

// Factors as the edges keep them, in single precision (exchange below), back
// in double: the products take the factor as kept.
template <typename lanes>
[[gnu::always_inline]] inline lanes survey_state::kept_factors(lanes factors) noexcept {
    if constexpr (lane_count<lanes> == 1) {
        return static_cast<float>(factors);
    } else {
        using narrow = float __attribute__((ext_vector_type(lane_count<lanes>)));
        return __builtin_convertvector(__builtin_convertvector(factors, narrow), lanes);
    }
}

// What a clause reads of one of its free literals: the product of its
// code's other factors (this edge's taken out), and the chance that the
// other clauses force its variable against this clause, the message the
// clause multiplies over its other literals.
struct survey_state::literal_message {
    double others;
    double against;
};

[[gnu::always_inline]] inline survey_state::literal_message survey_state::message_of(
    const double *products, double unforced, std::uint32_t code) noexcept {
#pragma clang fp contract(off)
    const double same = products[code] / unforced;
    return {same, chances_against(same, products[code ^ 1])};
}

// The edge whose factor is `*unforced` (`old` before this sweep) takes
// survey `updated`, and its code's product the new factor beside
// `others`.  Returns how far the factor, and so the survey, moved.
//
// A factor is kept in single precision, which halves the largest array of
// the decimation, and the product takes the factor as kept, so that
// dividing it out again later is exact up to the product's own rounding.
// The factor's rounding, 2^-24 of it, is far below the tolerance the sweeps
// settle to; every factor, the smallest 2^-40 included, is a normal float.
[[gnu::always_inline]] inline double survey_state::exchange(float *unforced, double old,
                                                            double *products, std::uint32_t code,
                                                            double others,
                                                            double updated) noexcept {
#pragma clang fp contract(off)
    const double factor = kept_factors(fresh_factors(updated));
    *unforced = static_cast<float>(factor);
    products[code] = floored(others * factor);
    return __builtin_fabs(factor - old);
}

// Asks the memory for the products of the `count` codes at `code`, which a
// clause a few places ahead in the sweep reads and writes.
template <int count>
[[gnu::always_inline]] inline void prefetch_products(double *products,
                                                     const std::uint32_t *code) noexcept {
    for (int j = 0; j < count; ++j) __builtin_prefetch(products + code[j], 1);
}

// One pass over the live clauses, each clause's surveys computed from
// the others' current ones; returns the largest change.  Clauses of two
// and three free literals, nearly all of them, are written out, their
// edges one lane each: the charge is per operation, and one operation on
// the lanes does the work of two or three.
//
// With `prefetch`, the loops over the short clauses ask for the products
// that the clause prefetch_distance places ahead reads: on a formula whose
// products exceed the caches, each clause reads three of them at random
// places, and the sweep otherwise waits for memory most of its time.  The
// request costs fuel (its addresses), so it is taken on large formulas
// only (decimation_settings::prefetch); the surveys are the same either way.
template <bool prefetch>
inline double survey_state::sweep_once() {
#pragma clang fp contract(off)
    float *unforced = unforced_.data();
    double *products = products_.data();
    const std::uint32_t *codes = edge_codes_.data();
    const std::uint32_t *live = live_clauses_.data();
    // The largest change: of each clause of three, and of the lanes of the
    // clauses of two, taken over the lanes at the end (the maximum is
    // exact, the same in any order).
    double largest_change = 0.0;
    lanes2 changes2 = 0.0;
    // A clause's literals are distinct and of distinct variables, so no
    // exchange changes a product that another literal of the clause read.
    const auto update_three = [&](std::uint64_t i) __attribute__((always_inline)) {
        // The clause's codes and factors, read through one base each.
        const std::uint32_t *code = codes + live[i];
        float *factor = unforced + live[i];
        const std::uint32_t c0 = code[0], c1 = code[1], c2 = code[2];
        const lanes3 old = __builtin_convertvector(load_narrow<narrow3>(factor), lanes3);
        const lanes3 own = {products[c0], products[c1], products[c2]};
        const lanes3 opposite = {products[c0 ^ 1], products[c1 ^ 1], products[c2 ^ 1]};
        const lanes3 same = own / old;
        const lanes3 chance = chances_against(same, opposite);
        const lanes3 fresh =
            kept_factors(fresh_factors(__builtin_shufflevector(chance, chance, 1, 0, 0) *
                                       __builtin_shufflevector(chance, chance, 2, 2, 1)));
        const lanes3 product = floored(same * fresh);
        store_narrow(factor, __builtin_convertvector(fresh, narrow3));
        products[c0] = product[0];
        products[c1] = product[1];
        products[c2] = product[2];
        largest_change = __builtin_fmax(
            largest_change, __builtin_reduce_max(__builtin_elementwise_abs(fresh - old)));
    };
    std::uint64_t i = 0;
    if constexpr (prefetch)
        for (; i + prefetch_distance < threes_end_; ++i) {
            prefetch_products<3>(products, codes + live[i + prefetch_distance]);
            update_three(i);
        }
    for (; i < threes_end_; ++i) update_three(i);
    const auto update_two = [&](std::uint64_t i) __attribute__((always_inline)) {
        const std::uint32_t *code = codes + live[i];
        float *factor = unforced + live[i];
        const std::uint32_t c0 = code[0], c1 = code[1];
        const lanes2 old = __builtin_convertvector(load_narrow<narrow2>(factor), lanes2);
        const lanes2 own = {products[c0], products[c1]};
        const lanes2 opposite = {products[c0 ^ 1], products[c1 ^ 1]};
        const lanes2 same = own / old;
        const lanes2 chance = chances_against(same, opposite);
        const lanes2 fresh =
            kept_factors(fresh_factors(__builtin_shufflevector(chance, chance, 1, 0)));
        const lanes2 product = floored(same * fresh);
        store_narrow(factor, __builtin_convertvector(fresh, narrow2));
        products[c0] = product[0];
        products[c1] = product[1];
        changes2 = __builtin_elementwise_max(changes2, __builtin_elementwise_abs(fresh - old));
    };
    i = twos_begin_;
    if constexpr (prefetch)
        for (; i + prefetch_distance < m_; ++i) {
            prefetch_products<2>(products, codes + live[i + prefetch_distance]);
            update_two(i);
        }
    for (; i < m_; ++i) update_two(i);
    largest_change = __builtin_fmax(largest_change, __builtin_reduce_max(changes2));
    const std::uint64_t room = scratch_.size() / 3;
    double *chances = scratch_.data();
    double *others = chances + room;
    double *before = others + room;
    for (i = longer_begin_; i < twos_begin_; ++i) {
        const live_clause clause{clause_starts_.data()[live[i]], open_.data()[live[i]]};
        const std::uint32_t k = clause.open;
        ZOQ_ASSERT(k > 3);
        const std::uint32_t *code = codes + clause.start;
        float *factor = unforced + clause.start;
        // Each edge's new survey is the product of the others' chances.
        double left = 1.0;
        for (std::uint32_t j = 0; j < k; ++j) {
            const literal_message m = message_of(products, factor[j], code[j]);
            chances[j] = m.against;
            others[j] = m.others;
            before[j] = left;
            left *= m.against;
        }
        double right = 1.0;
        for (std::uint32_t j = k; j-- > 0;) {
            const double updated = before[j] * right;
            right *= chances[j];
            largest_change = __builtin_fmax(
                largest_change,
                exchange(factor + j, factor[j], products, code[j], others[j], updated));
        }
    }
    return largest_change;
}

#pragma clang diagnostic pop

inline void survey_state::check_surveys() const {
#pragma clang fp contract(off)
    // Products over fewer factors than this never reach the floor (each
    // factor is at least 1 - survey_ceiling, 2^-40), so that the sweep's
    // products, a factor divided out and another multiplied in at each
    // exchange, follow the recount up to rounding.  A product that reached
    // the floor keeps the floor's excess until the next round multiplies
    // the products afresh, and is only checked to be above the floor; and
    // once one has, the messages read from it, and the surveys computed
    // from those, need not be probabilities.  Without one, every survey is.
    constexpr std::uint32_t unfloored_factors = 25;
    const std::uint32_t *starts = clause_starts_.data();
    const std::uint32_t *codes = edge_codes_.data();
    const float *unforced = unforced_.data();
    zoq::vec<double> recount = zoq::vec<double>::filled(2 * n_, 1.0);
    zoq::vec<std::uint32_t> factors = zoq::vec<std::uint32_t>::filled(2 * n_, 0);
    for (std::uint64_t c = 0; c < m_; ++c) {
        if (!live_.data()[c]) continue;
        for (std::uint32_t e = starts[c]; e < starts[c] + open_.data()[c]; ++e) {
            recount.data()[codes[e]] =
                __builtin_fmax(recount.data()[codes[e]] * unforced[e], product_floor);
            ++factors.data()[codes[e]];
        }
    }
    bool floorless = true;
    for (std::uint64_t code = 0; code < 2 * n_; ++code)
        floorless = floorless && factors.data()[code] < unfloored_factors;
    for (std::uint64_t c = 0; c < m_; ++c) {
        if (!live_.data()[c]) continue;
        for (std::uint32_t e = starts[c]; e < starts[c] + open_.data()[c]; ++e)
            if (!(unforced[e] >= 1.0 - survey_ceiling &&
                  (!floorless || unforced[e] <= 1.0 + rounding_slack)))
                zoq::raise_fault_format(std::source_location::current(),
                                        "survey check: clause %llu, edge %u has 1 - survey %a",
                                        static_cast<unsigned long long>(c), e, unforced[e]);
    }
    for (std::uint64_t code = 0; code < 2 * n_; ++code) {
        const double kept = products_.data()[code];
        const double exact = recount.data()[code];
        const bool close = factors.data()[code] < unfloored_factors
                               ? __builtin_fabs(kept - exact) <= rounding_slack * exact
                               : kept >= product_floor;
        if (!close)
            zoq::raise_fault_format(std::source_location::current(),
                                    "survey check: literal code %llu has product %a, its %u "
                                    "factors %a",
                                    static_cast<unsigned long long>(code), kept,
                                    factors.data()[code], exact);
    }
}

}  // namespace

}  // namespace zoq_algorithms::satisfiability::sat_probsat
