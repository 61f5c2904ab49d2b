// probSAT with break-only polynomial probabilities, on sat_varnel's walk state.
// On large challenges it walks what survey decimation (survey_decimation.h)
// left; otherwise, or when decimation fails, the whole formula.
//
// Each step picks an unsatisfied clause (see below) and flips one of its
// variables, each with probability proportional to (eps / (eps + b))^cb for
// its break count b (Balint and Schöning, "Choosing probability
// distributions for stochastic local search and the role of make versus
// break", SAT 2012).  Why this search:
//
// - It is the strongest simple local search on uniform random 3-SAT near
//   the threshold, where the challenges lie, and it needs break counts only,
//   which the walk core's walk state already keeps exact at every flip: a step
//   reads one count and one weight per literal, and never a make count.
//   Focused Metropolis search and WalkSAT's noise schemes need make counts
//   or greedy scans that the state does not keep, which would add to every
//   flip's cost.
// - Its probabilities depend on a break count alone, so set-up tabulates
//   them once (break_weights.h, as integers) and a step adds three table
//   entries and draws once, with no floating point in the loop.
// - It has no restarts and no noise schedule: the walk's own randomness is
//   the only diversification, the flip limit ends a run that finds nothing,
//   and another seed is another run.
// - Against the alternatives that fit this state (probSAT's parameters
//   around its 3-SAT defaults, and a uniform clause draw in place of the
//   rotating pick below), flips to solve near the threshold decided:
//   BENCHMARKS.md has the measurements.
//
// The clause of a step is, by default, the one at the flips left modulo the
// unsatisfied count, probSAT's own choice: it visits the unsatisfied
// clauses in turn rather than at random, costs one division where a draw
// costs several operations, and repeats by the seed as any draw does (the
// starting assignment and every variable draw come from the seed).  A
// uniform draw, sat_varnel's bounded draw, is the other choice.
//
// The variable draw scales one 64-bit draw by the weights' sum (the top
// half of the product), whose bias is below 2^-32 for sums below 2^32, in
// place of a rejection loop.  The variables are taken in clause order, the first whose
// cumulative weight exceeds the scaled draw.  The order and width of every
// draw are fixed, because they decide which assignment a seed leads to.
//
// The flip is the walk core's (walk/walk_flip.h), held by the search and
// used by both plug-ins' searches, so the walk state means the same after
// either; on the fuel-bound target the compact layout takes its straight
// form (straight_flip.h), the same updates in the same order for fewer
// counted operations, on entries built for it (clause_entries.h) that the
// pick reads too.  The indices a step uses are valid for the reasons walk_flip.h
// gives; a checked build asserts them and recounts the walk state every so
// many flips.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <limits>

#include "check.h"
#include "rng/chacha12_rng.h"
#include "satisfiability/sat_probsat/straight_flip.h"
#include "satisfiability/walk/fuel_bound_target.h"
#include "satisfiability/walk/search_outcome.h"
#include "satisfiability/walk/walk_check.h"
#include "satisfiability/walk/walk_flip.h"
#include "satisfiability/walk/walk_state.h"

namespace zoq_algorithms::satisfiability::sat_probsat {

using walk::fuel_bound_target;
using walk::search_end;
using walk::search_outcome;
using walk::walk_state;

// The variable draw: `draw` scaled to [0, sum).
inline std::uint64_t scaled_draw(std::uint64_t draw, std::uint64_t sum) noexcept {
    return static_cast<std::uint64_t>((static_cast<unsigned __int128>(draw) * sum) >> 64);
}

// What a step reads beside the walk state: the weight of each break count
// up to the longest occurrence list, room for the cumulative weights of the
// longest clause, and how it picks its clause.
struct pick_tables {
    const std::uint32_t *weights;
    std::uint64_t weight_count;
    std::uint64_t *cumulative;
    bool rotating;
};

template <typename layout>
class probsat_search {
    using index_t = typename straight_flip<layout>::index_t;
    using truth_record = typename straight_flip<layout>::truth_record;

public:
    probsat_search(walk_state<layout> &state, zoq::rng::chacha12_rng &rng,
                   const pick_tables &tables) noexcept
        : walk_(state),
          rng_(rng),
          slots_(state.slots),
          weights_(tables.weights),
          cumulative_(tables.cumulative),
          weight_count_(tables.weight_count),
          rotating_(tables.rotating),
          prefetch_(prefetching_target &&
                    state.clause_count * sizeof(truth_record) > prefetch_threshold_bytes),
          state_(state) {}

    // Runs until no clause is unsatisfied (solved; the caller reports the
    // assignment) or until `max_flips` flips are done (exhausted).  As in
    // sat_varnel, the walk runs on a local copy and a local draw cursor, so
    // that the compiler keeps pointers, counts and the draw index in
    // registers.
    search_outcome run(std::uint64_t max_flips) {
        probsat_search search = *this;
        search.walk_.progress() = state_.progress;
        [[maybe_unused]] const auto entries =
            search.walk_.take_entries(state_, weights_, weight_count_);
        zoq::rng::chacha12_rng::draw_cursor draws(rng_);
        search_outcome outcome;
        if (rotating_)
            outcome = search.prefetch_ ? search.template walk<true, true>(draws, max_flips)
                                       : search.template walk<false, true>(draws, max_flips);
        else
            outcome = search.prefetch_ ? search.template walk<true, false>(draws, max_flips)
                                       : search.template walk<false, false>(draws, max_flips);
        state_.progress = search.walk_.progress();
        search.walk_.restore(state_);
        if constexpr (zoq::checked_build) search.walk_.check(state_);
        return outcome;
    }

private:
    // Below this size the clause records stay close to the core with the
    // rest of the state, and prefetching them only costs instructions.
    static constexpr std::uint64_t prefetch_threshold_bytes = std::uint64_t{128} << 10;

    // Prefetches buy only time (fuel_bound_target.h).
    static constexpr bool prefetching_target = !fuel_bound_target;

    using draw_cursor = zoq::rng::chacha12_rng::draw_cursor;

    std::uint64_t check_interval() const noexcept {
        return walk_.clause_count() > 256 ? walk_.clause_count() : 256;
    }

    template <bool prefetch, bool rotating>
    [[gnu::always_inline]] search_outcome walk(draw_cursor &draws, std::uint64_t max_flips) {
        std::uint64_t flips_left = max_flips;
        [[maybe_unused]] std::uint64_t flips_to_check = check_interval();
        for (;;) {
            if (walk_.unsat_count() == 0) return {search_end::solved, max_flips - flips_left};
            const auto variable = choose_variable<rotating>(draws, flips_left);
            ZOQ_ASSERT(walk_.names_variable(variable));
            if constexpr (prefetching_target && prefetch)
                prefetch_next_pick<rotating>(draws, flips_left - 1);
            walk_.template flip<prefetching_target && prefetch>(variable);
            if constexpr (zoq::checked_build) {
                if (--flips_to_check == 0) {
                    walk_.check(state_);
                    flips_to_check = check_interval();
                }
            }
            if (--flips_left == 0) return {search_end::exhausted, max_flips};
        }
    }

    // The weight of a break count: a count never exceeds the length of the
    // variable's occurrence list, and the table covers the longest.
    [[gnu::always_inline]] std::uint32_t weight_of(index_t count) const noexcept {
        ZOQ_ASSERT(count < weight_count_);
        return weights_[count];
    }

    // One step's pick: the clause, the weights of its variables, and one
    // draw among them.
    template <bool rotating>
    [[gnu::always_inline]] auto choose_variable(draw_cursor &draws, std::uint64_t turn) {
        const std::uint64_t position =
            rotating ? turn % walk_.unsat_count() : draws.bounded_u64(walk_.unsat_count());
        if constexpr (straight_for<layout>)
            return choose_in_entry(draws, walk_.unsat_entry(position));
        else
            return choose_in_slot(draws, position);
    }

    [[gnu::always_inline]] std::uint32_t choose_in_slot(draw_cursor &draws,
                                                        std::uint64_t position) {
        const index_t clause = walk_.unsat_clause(position);
        ZOQ_ASSERT(clause < walk_.clause_count());
        const auto literals = slots_.at(clause);
        if constexpr (layout::slots::at_most_three_literals)
            return choose_among_three(draws, literals);
        const std::uint32_t length = literals.size();
        ZOQ_ASSERT(length >= 2);
        std::uint64_t sum = 0;
        for (std::uint32_t k = 0; k < length; ++k) {
            ZOQ_ASSERT(literals.literal(k) < 2 * walk_.num_variables());
            const std::uint32_t variable = walk::variable_of(literals.literal(k));
            if constexpr (prefetching_target) walk_.prefetch_occurrences(variable);
            sum += weight_of(walk_.break_count(variable));
            cumulative_[k] = sum;
        }
        const std::uint64_t point = scaled_draw(draws.next_u64(), sum);
        std::uint32_t k = 0;
        while (cumulative_[k] <= point) ++k;
        ZOQ_ASSERT(k < length);
        return walk::variable_of(literals.literal(k));
    }

    // choose_variable for a clause of two or three literals, written out.  A
    // two-literal clause's third field names variable 0, which is always
    // there to read; its weight is left out of the sum.
    template <typename view>
    [[gnu::always_inline]] std::uint32_t choose_among_three(draw_cursor &draws, view literals) {
        const std::uint32_t length = literals.size();
        std::uint32_t variables[3];
        walk_.template read_short_clause<prefetching_target>(literals, variables);
        const std::uint32_t first = weight_of(walk_.break_count(variables[0]));
        const std::uint32_t first_two = first + weight_of(walk_.break_count(variables[1]));
        const std::uint32_t all =
            length == 3 ? first_two + weight_of(walk_.break_count(variables[2])) : first_two;
        const std::uint64_t point = scaled_draw(draws.next_u64(), all);
        if (point < first) return variables[0];
        return point < first_two ? variables[1] : variables[2];
    }

    // choose_among_three on the walk entries (straight_flip.h): a weight is
    // read through its variable's entry, and a two-literal clause's third
    // variable is the no-variable entry, whose weight of 0 adds nothing.
    [[gnu::always_inline]] static variable_entry *choose_in_entry(draw_cursor &draws,
                                                                  const clause_entry *entry) {
        variable_entry *const *variables = entry->variables;
        const std::uint32_t first = *variables[0]->weight;
        const std::uint32_t first_two = first + *variables[1]->weight;
        const std::uint32_t all = first_two + *variables[2]->weight;
        const std::uint64_t point = scaled_draw(draws.next_u64(), all);
        if (point < first) return variables[0];
        return point < first_two ? variables[1] : variables[2];
    }

    // As sat_varnel's: the next step's clause draw, read ahead and scaled by
    // the unsatisfied count and by one less, names the next pick in most
    // steps; fetching both slots lets the miss overlap the flip.
    // A rotating pick's next index is the next turn modulo those counts; a
    // count of 0 (the last clause is being satisfied) is skipped.
    template <bool rotating>
    [[gnu::always_inline]] void prefetch_next_pick(const draw_cursor &draws,
                                                   std::uint64_t next_turn) const {
        const std::uint64_t draw = draws.peek_u64_hint();
        for (const std::uint64_t count : {walk_.unsat_count(), walk_.unsat_count() - 1}) {
            if (rotating && count == 0) continue;
            const auto guess = rotating ? next_turn % count
                                        : static_cast<std::uint64_t>(
                                              (static_cast<unsigned __int128>(draw) * count) >> 64);
            __builtin_prefetch(slots_.address_of(walk_.unsat_clause(guess)));
        }
    }

    straight_flip<layout> walk_;
    zoq::rng::chacha12_rng &rng_;
    const typename layout::slots::reader slots_;
    const std::uint32_t *const weights_;
    std::uint64_t *const cumulative_;
    // Read only by the checked build's assertions.
    const std::uint64_t weight_count_;
    const bool rotating_;
    const bool prefetch_;
    walk_state<layout> &state_;
};

}  // namespace zoq_algorithms::satisfiability::sat_probsat
