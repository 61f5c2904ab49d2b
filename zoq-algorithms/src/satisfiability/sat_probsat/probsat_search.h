// probSAT with break-only polynomial probabilities, on sat_varnel's walk state.
//
// Each step picks an unsatisfied clause (see below) and flips one of its
// variables, each with probability proportional to (eps / (eps + b))^cb for
// its break count b (Balint and Schöning, "Choosing probability
// distributions for stochastic local search and the role of make versus
// break", SAT 2012).  Why this search:
//
// - It is the strongest simple local search on uniform random 3-SAT near
//   the threshold, where the challenges lie, and it needs break counts only,
//   which sat_varnel's walk state already keeps exact at every flip: a step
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
// The flip is sat_varnel's: the same updates of the clause records, the
// break counts and the unsatisfied list, in the same order, with the same
// split between the fuel-bound target (a branch where an update happens)
// and the others (branch-free updates and prefetches).  The same indices
// are valid for the same reasons (sat_varnel/local_search.h); a checked
// build asserts them and recounts the walk state every so many flips.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>

#include "check.h"
#include "fault.h"
#include "rng/chacha12_rng.h"
#include "satisfiability/sat_varnel/fuel_bound_target.h"
#include "satisfiability/sat_varnel/search_outcome.h"
#include "satisfiability/sat_varnel/walk_check.h"
#include "satisfiability/sat_varnel/walk_state.h"

namespace zoq_algorithms::satisfiability::sat_probsat {

using sat_varnel::fuel_bound_target;
using sat_varnel::search_end;
using sat_varnel::search_outcome;
using sat_varnel::walk_state;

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
    using index_t = typename layout::index_type;
    using truth = typename layout::truth;
    using truth_record = typename truth::record;
    using count_t = typename layout::count_type;

public:
    probsat_search(walk_state<layout> &state, zoq::rng::chacha12_rng &rng,
                   const pick_tables &tables) noexcept
        : rng_(rng),
          slots_(state.slots),
          values_(state.values.data()),
          break_counts_(state.break_counts.data()),
          occurrence_starts_(state.occurrence_starts.data()),
          occurrences_(state.occurrences.data()),
          truth_(state.truth.data()),
          unsat_clauses_(state.unsat_clauses.data()),
          progress_(state.progress),
          weights_(tables.weights),
          cumulative_(tables.cumulative),
          num_variables_(state.num_variables()),
          clause_count_(state.clause_count),
          occurrence_count_(state.occurrences.size()),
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
        search.progress_ = state_.progress;
        zoq::rng::chacha12_rng::draw_cursor draws(rng_);
        search_outcome outcome;
        if (rotating_)
            outcome = search.prefetch_ ? search.template walk<true, true>(draws, max_flips)
                                       : search.template walk<false, true>(draws, max_flips);
        else
            outcome = search.prefetch_ ? search.template walk<true, false>(draws, max_flips)
                                       : search.template walk<false, false>(draws, max_flips);
        state_.progress = search.progress_;
        if constexpr (zoq::checked_build) sat_varnel::check_walk(state_, state_.progress);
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
        return clause_count_ > 256 ? clause_count_ : 256;
    }

    template <bool prefetch, bool rotating>
    [[gnu::always_inline]] search_outcome walk(draw_cursor &draws, std::uint64_t max_flips) {
        std::uint64_t flips_left = max_flips;
        [[maybe_unused]] std::uint64_t flips_to_check = check_interval();
        for (;;) {
            if (progress_.unsat_count == 0) return {search_end::solved, max_flips - flips_left};
            const std::uint32_t variable = choose_variable<rotating>(draws, flips_left);
            ZOQ_ASSERT(variable < num_variables_);
            if constexpr (prefetching_target && prefetch)
                prefetch_next_pick<rotating>(draws, flips_left - 1);
            flip<prefetching_target && prefetch>(variable);
            if constexpr (zoq::checked_build) {
                if (--flips_to_check == 0) {
                    sat_varnel::check_walk(state_, progress_);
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
    [[gnu::always_inline]] std::uint32_t choose_variable(draw_cursor &draws, std::uint64_t turn) {
        const index_t clause = unsat_clauses_[rotating ? turn % progress_.unsat_count
                                                       : draws.bounded_u64(progress_.unsat_count)];
        ZOQ_ASSERT(clause < clause_count_);
        const auto literals = slots_.at(clause);
        if constexpr (layout::slots::at_most_three_literals)
            return choose_among_three(draws, literals);
        const std::uint32_t length = literals.size();
        ZOQ_ASSERT(length >= 2);
        std::uint64_t sum = 0;
        for (std::uint32_t k = 0; k < length; ++k) {
            ZOQ_ASSERT(literals.literal(k) < 2 * num_variables_);
            const std::uint32_t variable = sat_varnel::variable_of(literals.literal(k));
            if constexpr (prefetching_target)
                __builtin_prefetch(occurrences_ + occurrence_starts_[variable].positive_start);
            sum += weight_of(break_counts_[variable]);
            cumulative_[k] = sum;
        }
        const std::uint64_t point = scaled_draw(draws.next_u64(), sum);
        std::uint32_t k = 0;
        while (cumulative_[k] <= point) ++k;
        ZOQ_ASSERT(k < length);
        return sat_varnel::variable_of(literals.literal(k));
    }

    // choose_variable for a clause of two or three literals, written out.  A
    // two-literal clause's third field names variable 0, which is always
    // there to read; its weight is left out of the sum.
    template <typename view>
    [[gnu::always_inline]] std::uint32_t choose_among_three(draw_cursor &draws, view literals) {
        const std::uint32_t length = literals.size();
        ZOQ_ASSERT(length == 2 || length == 3);
        const std::uint32_t variables[3] = {literals.variable(0), literals.variable(1),
                                            literals.variable(2)};
        ZOQ_ASSERT(variables[0] < num_variables_ && variables[1] < num_variables_ &&
                   (length == 2 || variables[2] < num_variables_));
        if constexpr (prefetching_target) {
            for (std::uint32_t k = 0; k < 3; ++k)
                __builtin_prefetch(occurrences_ + occurrence_starts_[variables[k]].positive_start);
        }
        const std::uint32_t first = weight_of(break_counts_[variables[0]]);
        const std::uint32_t first_two = first + weight_of(break_counts_[variables[1]]);
        const std::uint32_t all =
            length == 3 ? first_two + weight_of(break_counts_[variables[2]]) : first_two;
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
        for (const std::uint64_t count : {progress_.unsat_count, progress_.unsat_count - 1}) {
            if (rotating && count == 0) continue;
            const auto guess = rotating ? next_turn % count
                                        : static_cast<std::uint64_t>(
                                              (static_cast<unsigned __int128>(draw) * count) >> 64);
            __builtin_prefetch(slots_.address_of(unsat_clauses_[guess]));
        }
    }

    // Negated occurrences first, then positive ones, as in sat_varnel.
    template <bool prefetch>
    [[gnu::always_inline]] void flip(std::uint32_t variable) {
        const index_t *positive = occurrences_ + occurrence_starts_[variable].positive_start;
        const index_t *negative = occurrences_ + occurrence_starts_[variable].negative_start;
        const index_t *negative_end =
            occurrences_ + occurrence_starts_[std::uint64_t{variable} + 1].positive_start;
        ZOQ_ASSERT(positive <= negative && negative <= negative_end &&
                   negative_end + sat_varnel::occurrence_slack <= occurrences_ + occurrence_count_);
        if constexpr (prefetch) {
            constexpr std::uint32_t fixed = sat_varnel::occurrence_slack;
#pragma clang loop unroll(full)
            for (std::uint32_t k = 0; k < fixed; ++k) __builtin_prefetch(truth_ + positive[k], 1);
            for (const index_t *clause = positive + fixed; clause < negative_end; ++clause)
                __builtin_prefetch(truth_ + *clause, 1);
        }
        index_t sole_in = 0;
        const std::uint8_t value = values_[variable];
        if (value) {
            sole_in = make_true(variable, negative, negative_end);
            make_false(variable, positive, negative);
        } else {
            make_false(variable, negative, negative_end);
            sole_in = make_true(variable, positive, negative);
        }
        break_counts_[variable] = static_cast<count_t>(sole_in);
        values_[variable] = value ^ 1;
    }

    // Two clauses per round on the fuel-bound target, as in sat_varnel.
    template <typename update_type>
    [[gnu::always_inline]] static void for_each_clause(const index_t *clause, const index_t *end,
                                                       update_type &&update) {
        const index_t *const pairs_end = clause + ((end - clause) & ~std::ptrdiff_t{1});
        for (; clause != pairs_end; clause += 2) {
            update(clause[0]);
            update(clause[1]);
        }
        if (clause != end) update(clause[0]);
    }

    [[gnu::always_inline]] index_t make_true(std::uint32_t variable, const index_t *clause,
                                             const index_t *end) {
        index_t newly_satisfied = 0;
        if constexpr (fuel_bound_target) {
            for_each_clause(clause, end, [&](const index_t index) {
                make_true_in(variable, index, newly_satisfied);
            });
        } else {
#pragma clang loop unroll_count(2)
            for (; clause != end; ++clause) make_true_in(variable, *clause, newly_satisfied);
        }
        return newly_satisfied;
    }

    [[gnu::always_inline]] void make_false(std::uint32_t variable, const index_t *clause,
                                           const index_t *end) {
        if constexpr (fuel_bound_target) {
            for_each_clause(clause, end,
                            [&](const index_t index) { make_false_in(variable, index); });
        } else {
#pragma clang loop unroll_count(2)
            for (; clause != end; ++clause) make_false_in(variable, *clause);
        }
    }

    [[gnu::always_inline]] void make_true_in(std::uint32_t variable, const index_t index,
                                             index_t &newly_satisfied) {
        ZOQ_ASSERT(index < clause_count_);
        truth_record &record = truth_[index];
        const truth_record old = record;
        const index_t before = truth::true_literals(old);
        const index_t sole_true = truth::payload(old);
        record = truth::with_true(old, variable);
        const bool had_sole = before == 1;
        ZOQ_ASSERT(!had_sole || (sole_true < num_variables_ && sole_true != variable &&
                                 break_counts_[sole_true] > 0));
        if constexpr (fuel_bound_target) {
            if (had_sole) --break_counts_[sole_true];
        } else {
            --break_counts_[had_sole ? sole_true : variable];
        }
        if (before == 0) {
            remove_unsat(index, sole_true);
            record = truth::counted(1, variable);
            ++newly_satisfied;
        }
    }

    [[gnu::always_inline]] void make_false_in(std::uint32_t variable, const index_t index) {
        ZOQ_ASSERT(index < clause_count_);
        truth_record &record = truth_[index];
        const truth_record old = record;
        const index_t before = truth::true_literals(old);
        ZOQ_ASSERT(before >= 1);
        const index_t others = truth::payload(old) - variable;
        const bool leaves_sole = before == 2;
        ZOQ_ASSERT(!leaves_sole || (others < num_variables_ && others != variable));
        if constexpr (fuel_bound_target) {
            if (leaves_sole) ++break_counts_[others];
        } else {
            ++break_counts_[leaves_sole ? others : variable];
        }
        if constexpr (fuel_bound_target) {
            if (before == 1) [[unlikely]] {
                ZOQ_ASSERT(progress_.unsat_count < clause_count_);
                unsat_clauses_[progress_.unsat_count] = index;
                record = truth::unsatisfied_at(static_cast<index_t>(progress_.unsat_count));
                ++progress_.unsat_count;
            } else {
                record = truth::with_false(old, variable);
            }
        } else {
            const bool breaks = before == 1;
            ZOQ_ASSERT(progress_.unsat_count < clause_count_ + (breaks ? 0 : 1));
            unsat_clauses_[progress_.unsat_count] = index;
            record = breaks ? truth::unsatisfied_at(static_cast<index_t>(progress_.unsat_count))
                            : truth::with_false(old, variable);
            progress_.unsat_count += breaks;
        }
    }

    [[gnu::always_inline]] void remove_unsat(index_t clause, index_t position) {
        if (position >= progress_.unsat_count || unsat_clauses_[position] != clause) [[unlikely]]
            zoq::raise_fault("clause to remove is not among the unsatisfied clauses");
        const index_t last = unsat_clauses_[--progress_.unsat_count];
        unsat_clauses_[position] = last;
        truth_[last] = truth::unsatisfied_at(position);
    }

    zoq::rng::chacha12_rng &rng_;
    const typename layout::slots::reader slots_;
    std::uint8_t *const values_;
    count_t *const break_counts_;
    const sat_varnel::occurrence_start<index_t> *const occurrence_starts_;
    const index_t *const occurrences_;
    truth_record *const truth_;
    index_t *const unsat_clauses_;
    sat_varnel::walk_progress progress_;
    const std::uint32_t *const weights_;
    std::uint64_t *const cumulative_;
    // Read only by the checked build's assertions.
    const std::uint64_t num_variables_;
    const std::uint64_t clause_count_;
    const std::uint64_t occurrence_count_;
    const std::uint64_t weight_count_;
    const bool rotating_;
    const bool prefetch_;
    walk_state<layout> &state_;
};

}  // namespace zoq_algorithms::satisfiability::sat_probsat
