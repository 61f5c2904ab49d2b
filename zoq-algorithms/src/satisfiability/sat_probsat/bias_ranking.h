// Ranking and fixing: each free variable of a live clause gets its bias,
// the difference between the chances that its clauses force it true and
// false; the share of the free variables with the strongest biases is fixed
// to the values the biases point to, and propagated.
//
// Part of survey_decimation.cpp's translation unit (survey_state.h).
#pragma once

#include <algorithm>
#include <cstdint>
#include <source_location>

#include "check.h"
#include "fault.h"
#include "satisfiability/sat_probsat/survey_state.h"
#include "satisfiability/sat_probsat/unit_propagation.h"

namespace zoq_algorithms::satisfiability::sat_probsat {

namespace {

// A variable's bias and its index, ordered by the bias's size (largest
// first), then by the index, so that the chosen set is the same whatever
// order the selection visits them in.
struct ranked_variable {
    double strength;
    std::uint32_t variable;
    std::uint8_t value;
};

bool stronger(const ranked_variable &a, const ranked_variable &b) noexcept {
    if (a.strength != b.strength) return a.strength > b.strength;
    return a.variable < b.variable;
}

// A variable's bias from the chances that none of its clauses of each sign
// forces it: the chance that it is forced true less the chance that it is
// forced false, over the chance that it is not forced both ways.
inline double bias_between(double unforced_true, double unforced_false) noexcept {
#pragma clang fp contract(off)
    const double towards_true = (1.0 - unforced_true) * unforced_false;
    const double towards_false = (1.0 - unforced_false) * unforced_true;
    const double total = towards_true + towards_false + unforced_true * unforced_false;
    return total > 0.0 ? (towards_true - towards_false) / total : 0.0;
}

// Faults unless the first `count` of the `size` ranked variables are the
// strongest: none of the others is stronger than the weakest of them, the
// one the selection put last.
inline void check_strongest_first(const ranked_variable *ranked, std::uint64_t count,
                                  std::uint64_t size) {
    const ranked_variable &cut = ranked[count - 1];
    for (std::uint64_t i = 0; i < size; ++i)
        if (i < count ? stronger(cut, ranked[i]) : stronger(ranked[i], cut))
            zoq::raise_fault_format(
                std::source_location::current(),
                "ranking check: variable %u (strength %a) is %s the "
                "%llu chosen, past variable %u (strength %a)",
                ranked[i].variable, ranked[i].strength, i < count ? "among" : "not among",
                static_cast<unsigned long long>(count), cut.variable, cut.strength);
}

inline bool survey_state::fix_strongest(double fraction, double rank_noise,
                                        zoq::vec<ranked_variable> &ranked,
                                        zoq::rng::chacha12_rng &rng) {
#pragma clang fp contract(off)
    ranked.clear();
    zoq::rng::chacha12_rng::draw_cursor draws(rng);
    const std::uint8_t *values = values_.data();
    const double *products = products_.data();
    for (std::uint64_t v = 0; v < n_; ++v) {
        if (values[v] != free_value) continue;
        const std::uint32_t positive = 2 * static_cast<std::uint32_t>(v);
        if (!occurs_live(positive) && !occurs_live(positive + 1)) continue;
        // Products over the live clauses of each sign: the chance that
        // none of them forces the variable.
        const double bias = bias_between(products[positive], products[positive + 1]);
        double strength = __builtin_fabs(bias);
        ZOQ_ASSERT(is_probability(strength));
        if (rank_noise > 0.0) strength *= 1.0 + rank_noise * unit_draw(draws);
        ranked.push({strength, static_cast<std::uint32_t>(v),
                     static_cast<std::uint8_t>(bias > 0.0 ? 1 : 0)});
    }
    if (ranked.size() == 0) return true;
    auto count = static_cast<std::uint64_t>(fraction * static_cast<double>(ranked.size()));
    count = std::clamp<std::uint64_t>(count, 1, ranked.size());
    ranked_variable *first = ranked.data();
    std::nth_element(first, first + (count - 1), first + ranked.size(), stronger);
    if constexpr (zoq::checked_build) check_strongest_first(first, count, ranked.size());
    for (std::uint64_t i = 0; i < count; ++i) {
        ZOQ_ASSERT(values[first[i].variable] == free_value);
        queue_.push(2 * first[i].variable + (first[i].value ? 0u : 1u));
        record_decision(queue_.back());
    }
    return propagate();
}

inline bool survey_state::occurs_live(std::uint32_t code) const noexcept {
    const std::uint32_t *code_starts = code_starts_.data();
    const std::uint32_t *code_clauses = code_clauses_.data();
    const std::uint8_t *live = live_.data();
    for (std::uint32_t i = code_starts[code]; i < code_starts[code + 1]; ++i)
        if (live[code_clauses[i]]) return true;
    return false;
}

}  // namespace

}  // namespace zoq_algorithms::satisfiability::sat_probsat
