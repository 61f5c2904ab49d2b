// WalkSAT with break-count scoring and noise one half.
//
// Each step picks an unsatisfied clause uniformly, scores its variables by
// break count (the clauses that flipping the variable would leave without a
// true literal), and flips a variable of break count 0 if there is one;
// otherwise a fair draw chooses between a random variable of the clause and
// one of least break count.  Ties are broken by a uniform draw.  The order
// and width of every draw are fixed, because they decide which assignment a
// seed leads to.
//
// Break counts are read from the walk state, which every flip keeps exact
// (see walk_state.h), so a step never walks an occurrence list to count
// them.  A count that a walk would have cut short, once it exceeded the best
// so far, loses to that best either way, so the choices are the same.
//
// The loop works on raw pointers into the walk state.  Every index it uses
// was validated when set-up built that state: literal codes are below 2n,
// variables below n, clause indices below the working clause count,
// occurrence positions within the occurrence array (whose slack keeps the
// fixed prefetch of a list's first entries inside it); the XOR of a clause's
// true variables is read as a variable only when exactly one is true; and
// each clause is in `unsat_clauses` exactly when it has no true literal, at
// the position its record holds.  The one check left, that a clause being
// removed is at that position, guards the last of these.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <limits>

#include "fault.h"
#include "rng/chacha12_rng.h"
#include "satisfiability/sat_varnel/mod.h"
#include "satisfiability/sat_varnel/walk_state.h"

namespace zoq_algorithms::satisfiability::sat_varnel {

template <typename layout>
class local_search {
    using index_t = typename layout::index_type;
    using truth = typename layout::truth;
    using truth_record = typename truth::record;

public:
    local_search(walk_state<layout> &state, zoq::rng::chacha12_rng &rng) noexcept
        : rng_(rng),
          slots_(state.slots),
          values_(state.values.data()),
          break_counts_(state.break_counts.data()),
          occurrence_starts_(state.occurrence_starts.data()),
          occurrences_(state.occurrences.data()),
          truth_(state.truth.data()),
          unsat_clauses_(state.unsat_clauses.data()),
          unsat_count_(state.unsat_count),
          candidates_(state.candidates.data()),
          prefetch_clause_truth_(state.clause_count * sizeof(truth_record) >
                                 prefetch_threshold_bytes),
          state_(state) {}

    // Runs until no clause is unsatisfied (solved; the caller reports the
    // assignment) or until `max_flips` flips are done (exhausted).
    //
    // The walk runs on a copy of this object and on a cursor over the
    // generator's batch, locals whose addresses never leave the inlined
    // loop, so the compiler keeps their pointers, counts and the draw index
    // in registers.  Through the members themselves it could not: each
    // byte or index store of a flip might change them as far as it knows,
    // and it would load them all again every step.
    solve_outcome run(std::uint64_t max_flips) {
        local_search search = *this;
        zoq::rng::chacha12_rng::draw_cursor draws(rng_);
        const solve_outcome outcome = prefetch_clause_truth_ ? search.walk<true>(draws, max_flips)
                                                             : search.walk<false>(draws, max_flips);
        state_.unsat_count = search.unsat_count_;
        return outcome;
    }

private:
    // Below this size the clause records stay close to the core along with
    // the rest of the state, and prefetching them only costs instructions
    // (BENCHMARKS.md has the sizes on either side of the threshold).
    static constexpr std::uint64_t prefetch_threshold_bytes = std::uint64_t{128} << 10;

    using draw_cursor = zoq::rng::chacha12_rng::draw_cursor;

    // The loop of run(), inlined into it so that `this` is run's local copy.
    // It counts the flips left rather than those done, and takes the
    // prefetch choice as a constant: two values fewer that the loop keeps
    // in registers, of which x86_64 has too few for all it would hold.
    template <bool prefetch>
    [[gnu::always_inline]] solve_outcome walk(draw_cursor &draws, std::uint64_t max_flips) {
        std::uint64_t flips_left = max_flips;
        for (;;) {
            if (unsat_count_ == 0) return {search_end::solved, max_flips - flips_left};
            const std::uint32_t variable = choose_variable(draws);
            // The slots are twice the size of the clause records, so they
            // outgrow the core's caches wherever the records do.
            if constexpr (prefetch) prefetch_next_pick(draws);
            flip<prefetch>(variable);
            if (--flips_left == 0) return {search_end::exhausted, max_flips};
        }
    }

    // One step's pick: the clause, its scan, and the variable to flip.
    [[gnu::always_inline]] std::uint32_t choose_variable(draw_cursor &draws) {
        const index_t clause = unsat_clauses_[draws.bounded_u64(unsat_count_)];
        const auto literals = slots_.at(clause);
        const std::uint32_t length = literals.size();

        // Above every count, so the first literal always starts the list.
        index_t best_break = std::numeric_limits<index_t>::max();
        std::uint64_t candidate_count = 0;
        for (std::uint32_t k = 0; k < length; ++k) {
            const std::uint32_t variable = variable_of(literals.literal(k));
            // One of these variables is flipped next: start fetching its
            // occurrence lists while the choice is made.
            __builtin_prefetch(occurrences_ + occurrence_starts_[variable].positive_start);
            const index_t count = break_counts_[variable];
            // Without branches, since the comparison is a coin toss: a new
            // best restarts the list, an equal count extends it, and a
            // worse one leaves its store past the end, where the next
            // store overwrites it.  The store stays inside the buffer,
            // which has room for every literal of the clause.
            const bool better = count < best_break;
            candidate_count = better ? 0 : candidate_count;
            candidates_[candidate_count] = variable;
            candidate_count += count <= best_break;
            best_break = better ? count : best_break;
        }

        if (best_break == 0) {
            if (candidate_count == 1) return candidates_[0];
            return candidates_[draws.bounded_u32(static_cast<std::uint32_t>(candidate_count))];
        }
        if (draws.fair_bool()) return variable_of(literals.literal(draws.bounded_u32(length)));
        return candidates_[draws.bounded_u32(static_cast<std::uint32_t>(candidate_count))];
    }

    // The next step's pick is its first draw scaled by the unsatisfied
    // count after this flip.  The draw can be read ahead, and the flip moves
    // the count by a few at most, usually down by one as the picked clause
    // becomes satisfied: scaling by the count before the flip and by one less
    // names the clause picked next in most steps (BENCHMARKS.md says how
    // often).  Fetching both slots now lets the miss
    // overlap the flip; a wrong guess costs only the fetch, and no draw is
    // taken.  The count is at least 1 here, as a clause was just picked, and
    // each guess is below the count it scales, so both index the list.
    [[gnu::always_inline]] void prefetch_next_pick(const draw_cursor &draws) const {
        const std::uint64_t draw = draws.peek_u64_hint();
        for (const std::uint64_t count : {unsat_count_, unsat_count_ - 1}) {
            const auto guess = static_cast<std::uint64_t>(
                (static_cast<unsigned __int128>(draw) * count) >> 64);
            __builtin_prefetch(slots_.address_of(unsat_clauses_[guess]));
        }
    }

    // Negated occurrences first, then positive ones: the order in which
    // clauses enter and leave `unsat_clauses` decides later picks.
    template <bool prefetch>
    [[gnu::always_inline]] void flip(std::uint32_t variable) {
        const index_t *positive = occurrences_ + occurrence_starts_[variable].positive_start;
        const index_t *negative = occurrences_ + occurrence_starts_[variable].negative_start;
        const index_t *negative_end =
            occurrences_ + occurrence_starts_[variable + 1].positive_start;
        // The clause records are independent of each other: on instances
        // too large for the core's own caches, ask for all of them before
        // the first is needed.  The first few go unconditionally, a fixed
        // sequence with no loop branch to mispredict; for a shorter list
        // they run on into the next variable's lists, or into the slack at
        // the array's end, which only costs a fetch.
        if constexpr (prefetch) {
            constexpr std::uint32_t fixed = occurrence_slack;
#pragma clang loop unroll(full)
            for (std::uint32_t k = 0; k < fixed; ++k) __builtin_prefetch(truth_ + positive[k], 1);
            for (const index_t *clause = positive + fixed; clause < negative_end; ++clause)
                __builtin_prefetch(truth_ + *clause, 1);
        }
        // Afterwards the variable is the one true variable exactly of the
        // clauses that had no true literal before.
        index_t sole_in = 0;
        const std::uint8_t value = values_[variable];
        if (value) {
            sole_in = make_true(variable, negative, negative_end);
            make_false(variable, positive, negative);
        } else {
            make_false(variable, negative, negative_end);
            sole_in = make_true(variable, positive, negative);
        }
        break_counts_[variable] = sole_in;
        values_[variable] = value ^ 1;
    }

    // The updates below are written without branches where the outcome is
    // a coin toss: when no other variable's break count changes, the flipped
    // variable's own count is stepped instead.  flip() overwrites that count
    // once both lists are done, and the variable that does change is never
    // the flipped one, since a working clause holds a variable only once.

    // Clauses in which the literal of `variable` becomes true.  Returns how
    // many of them had no true literal.
    [[gnu::always_inline]] index_t make_true(std::uint32_t variable, const index_t *clause,
                                             const index_t *end) {
        index_t newly_satisfied = 0;
        // Unrolled by two here and in make_false: the loop's own counting is
        // a fair part of a step (about 2.5 % fewer instructions per flip).
#pragma clang loop unroll_count(2)
        for (; clause != end; ++clause) {
            const index_t index = *clause;
            truth_record &record = truth_[index];
            const truth_record old = record;
            const index_t before = truth::true_literals(old);
            const index_t sole_true = truth::payload(old);
            record = truth::with_true(old, variable);
            const bool had_sole = before == 1;
            --break_counts_[had_sole ? sole_true : variable];
            if (before == 0) {
                // The record held the clause's position, not an XOR.  The
                // removal writes a position into the record of the list's
                // last clause, which may be this one, so the variable goes
                // in after it.
                remove_unsat(index, sole_true);
                record = truth::counted(1, variable);
                ++newly_satisfied;
            }
        }
        return newly_satisfied;
    }

    // Clauses in which the literal of `variable` becomes false.
    [[gnu::always_inline]] void make_false(std::uint32_t variable, const index_t *clause,
                                           const index_t *end) {
#pragma clang loop unroll_count(2)
        for (; clause != end; ++clause) {
            const index_t index = *clause;
            truth_record &record = truth_[index];
            const truth_record old = record;
            const index_t before = truth::true_literals(old);
            const index_t others = truth::payload(old) ^ variable;
            const bool leaves_sole = before == 2;
            ++break_counts_[leaves_sole ? others : variable];
            // Append when the clause loses its last true literal, and keep
            // the position in its record in place of the XOR, which is then
            // 0.  The list has room for one entry more than there are
            // clauses, so the unconditional store stays inside it.
            const bool breaks = before == 1;
            unsat_clauses_[unsat_count_] = index;
            record = breaks ? truth::unsatisfied_at(static_cast<index_t>(unsat_count_))
                            : truth::with_false(old, variable);
            unsat_count_ += breaks;
        }
    }

    // Swap-removal: the last element takes the removed one's place (its
    // own, when it is the one removed).
    [[gnu::always_inline]] void remove_unsat(index_t clause, index_t position) {
        if (position >= unsat_count_ || unsat_clauses_[position] != clause) [[unlikely]]
            zoq::raise_fault("clause to remove is not among the unsatisfied clauses");
        const index_t last = unsat_clauses_[--unsat_count_];
        unsat_clauses_[position] = last;
        truth_[last] = truth::unsatisfied_at(position);
    }

    zoq::rng::chacha12_rng &rng_;
    const typename layout::slots::reader slots_;
    std::uint8_t *const values_;
    index_t *const break_counts_;
    const occurrence_start<index_t> *const occurrence_starts_;
    const index_t *const occurrences_;
    truth_record *const truth_;
    index_t *const unsat_clauses_;
    std::uint64_t unsat_count_;
    std::uint32_t *const candidates_;
    const bool prefetch_clause_truth_;
    walk_state<layout> &state_;
};

// Flip limit: 35 flips per variable of the challenge (wrapping), at least 1.
inline std::uint64_t max_flips_for(std::uint64_t num_variables) noexcept {
    const std::uint64_t limit = num_variables * 35;
    return limit == 0 ? 1 : limit;
}

}  // namespace zoq_algorithms::satisfiability::sat_varnel
