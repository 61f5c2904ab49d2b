// The flip of a break-count walk: the updates of the clause records, the
// break counts and the unsatisfied list that flipping one variable makes,
// shared by every search that walks the walk state (sat_varnel's WalkSAT,
// sat_probsat's probSAT), so that the state means the same after a flip
// whichever search made it.
//
// A search holds a walk_flip over its walk state, reads through it what its
// pick needs (the unsatisfied clauses, the break counts), and calls flip()
// with the variable it chose.  The walk_flip holds raw pointers into the
// state and its progress, so that a search that copies itself into a local
// for its loop copies them too, and the compiler keeps them in registers.
//
// Every index the flip and the picks use was validated when set-up built the
// walk state: literal codes are below 2n, variables below n, clause indices
// below the working clause count, occurrence positions within the occurrence
// array (whose slack keeps the fixed prefetch of a list's first entries
// inside it); the sum of a clause's true variables is read as a variable
// only when exactly one is true, or, less the one known, when two are; and
// each clause is in `unsat_clauses` exactly when it has no true literal, at
// the position its record holds.  The one check left, that a clause being
// removed is at that position, guards the last of these.  A checked build
// (check.h) asserts each of them where the walk relies on it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "check.h"
#include "fault.h"
#include "satisfiability/walk/fuel_bound_target.h"
#include "satisfiability/walk/walk_state.h"

namespace zoq_algorithms::satisfiability::walk {

template <typename layout>
class walk_flip {
public:
    using index_t = typename layout::index_type;
    using truth = typename layout::truth;
    using truth_record = typename truth::record;
    using count_t = typename layout::count_type;

    explicit walk_flip(walk_state<layout> &state) noexcept
        : values_(state.values.data()),
          break_counts_(state.break_counts.data()),
          occurrence_starts_(state.occurrence_starts.data()),
          occurrences_(state.occurrences.data()),
          truth_(state.truth.data()),
          unsat_clauses_(state.unsat_clauses.data()),
          progress_(state.progress),
          num_variables_(state.num_variables()),
          clause_count_(state.clause_count),
          occurrence_count_(state.occurrences.size()) {}

    // The progress of the walk: the unsatisfied count, which a search loads
    // from the walk state before its loop and stores back after it.
    [[gnu::always_inline]] walk_progress &progress() noexcept { return progress_; }
    [[gnu::always_inline]] const walk_progress &progress() const noexcept { return progress_; }

    [[gnu::always_inline]] std::uint64_t unsat_count() const noexcept {
        return progress_.unsat_count;
    }

    // The clause at `position` of the unsatisfied list, below unsat_count().
    [[gnu::always_inline]] index_t unsat_clause(std::uint64_t position) const noexcept {
        return unsat_clauses_[position];
    }

    [[gnu::always_inline]] count_t break_count(std::uint32_t variable) const noexcept {
        return break_counts_[variable];
    }

    // Starts fetching the occurrence lists of `variable`, which the flip of
    // it walks.
    [[gnu::always_inline]] void prefetch_occurrences(std::uint32_t variable) const noexcept {
        __builtin_prefetch(occurrences_ + occurrence_starts_[variable].positive_start);
    }

    // Starts fetching the break count and the occurrence start of
    // `variable`, which a pick of it and its flip read.
    [[gnu::always_inline]] void prefetch_count_and_start(std::uint32_t variable) const noexcept {
        __builtin_prefetch(break_counts_ + variable);
        __builtin_prefetch(occurrence_starts_ + variable);
    }

    // Read by the checked build's assertions and by the recount interval.
    [[gnu::always_inline]] std::uint64_t num_variables() const noexcept { return num_variables_; }
    [[gnu::always_inline]] std::uint64_t clause_count() const noexcept { return clause_count_; }

    // The three variable fields of a clause of two or three literals, which
    // a pick reads before it scores them: a two-literal clause's third field
    // names variable 0, which is always there to read.  With `prefetch`, the
    // variables' occurrence lists are fetched meanwhile, since the flip that
    // follows walks one of them.
    template <bool prefetch, typename view>
    [[gnu::always_inline]] void read_short_clause(view literals,
                                                  std::uint32_t (&variables)[3]) const {
        const std::uint32_t length = literals.size();
        ZOQ_ASSERT(length == 2 || length == 3);
        variables[0] = literals.variable(0);
        variables[1] = literals.variable(1);
        variables[2] = literals.variable(2);
        ZOQ_ASSERT(variables[0] < num_variables_ && variables[1] < num_variables_ &&
                   (length == 2 || variables[2] < num_variables_));
        if constexpr (prefetch) {
            for (std::uint32_t k = 0; k < 3; ++k) prefetch_occurrences(variables[k]);
        }
    }

    // Negated occurrences first, then positive ones: the order in which
    // clauses enter and leave `unsat_clauses` decides later picks.
    template <bool prefetch>
    [[gnu::always_inline]] void flip(std::uint32_t variable) {
        const index_t *positive = occurrences_ + occurrence_starts_[variable].positive_start;
        const index_t *negative = occurrences_ + occurrence_starts_[variable].negative_start;
        const index_t *negative_end =
            occurrences_ + occurrence_starts_[std::uint64_t{variable} + 1].positive_start;
        ZOQ_ASSERT(positive <= negative && negative <= negative_end &&
                   negative_end + occurrence_slack <= occurrences_ + occurrence_count_);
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
        break_counts_[variable] = static_cast<count_t>(sole_in);
        values_[variable] = value ^ 1;
    }

private:
    // Where time counts (x86_64), the updates below are written without
    // branches where the outcome is a coin toss: when no other variable's
    // break count changes, the flipped variable's own count is stepped
    // instead.  flip() overwrites that count once both lists are done, and
    // the variable that does change is never the flipped one, since a
    // working clause holds a variable only once.  Where fuel counts
    // (aarch64), every operation is charged and a branch is not, so there
    // each update is made only where it happens.

    // The two loops below take each clause index of [clause, end) in order.
    // On the fuel-bound target through for_each_clause, two per round and
    // the odd one last: the loop's own stepping and test come once per two
    // clauses, and the count of rounds is one masking of the length, where
    // the compiler's unrolling works out a remainder.  Elsewhere the compiler
    // unrolls the plain loop by two, which times better there (it
    // mispredicts fewer branches than the hand-written rounds).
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

    // Clauses in which the literal of `variable` becomes true.  Returns how
    // many of them had no true literal.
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

    // Clauses in which the literal of `variable` becomes false.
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

    // Clause `index`, in which the literal of `variable` becomes true;
    // counts it in `newly_satisfied` when it had no true literal.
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
        // Counted operations decide on the fuel-bound target: a branch does
        // the update only where it happens.  Elsewhere the outcome is a coin
        // toss that a branch would often mispredict, so the flipped
        // variable's own count, which flip() overwrites, takes the step.
        if constexpr (fuel_bound_target) {
            if (had_sole) --break_counts_[sole_true];
        } else {
            --break_counts_[had_sole ? sole_true : variable];
        }
        if (before == 0) {
            // The record held the clause's position, not a sum.  The
            // removal writes a position into the record of the list's last
            // clause, which may be this one, so the variable goes in after
            // it.
            remove_unsat(index, sole_true);
            record = truth::counted(1, variable);
            ++newly_satisfied;
        }
    }

    // Clause `index`, in which the literal of `variable` becomes false.
    [[gnu::always_inline]] void make_false_in(std::uint32_t variable, const index_t index) {
        ZOQ_ASSERT(index < clause_count_);
        truth_record &record = truth_[index];
        const truth_record old = record;
        const index_t before = truth::true_literals(old);
        // The literal of `variable` was true in this clause.
        ZOQ_ASSERT(before >= 1);
        const index_t others = truth::payload(old) - variable;
        const bool leaves_sole = before == 2;
        ZOQ_ASSERT(!leaves_sole || (others < num_variables_ && others != variable));
        // As in make_true_in.
        if constexpr (fuel_bound_target) {
            if (leaves_sole) ++break_counts_[others];
        } else {
            ++break_counts_[leaves_sole ? others : variable];
        }
        // Append when the clause loses its last true literal, and keep the
        // position in its record in place of the sum, which is then 0.
        if constexpr (fuel_bound_target) {
            // Few of the flipped variable's clauses break (it has the least
            // break count of its clause, or lost a coin toss), so a branch
            // spares the append's operations on most of them.
            if (before == 1) [[unlikely]] {
                ZOQ_ASSERT(progress_.unsat_count < clause_count_);
                unsat_clauses_[progress_.unsat_count] = index;
                record = truth::unsatisfied_at(static_cast<index_t>(progress_.unsat_count));
                ++progress_.unsat_count;
            } else {
                record = truth::with_false(old, variable);
            }
        } else {
            // Branch-free where time counts, since which clauses break is
            // not predictable.  The list has room for one entry more than
            // there are clauses, so the unconditional store stays inside it.
            const bool breaks = before == 1;
            ZOQ_ASSERT(progress_.unsat_count < clause_count_ + (breaks ? 0 : 1));
            unsat_clauses_[progress_.unsat_count] = index;
            record = breaks ? truth::unsatisfied_at(static_cast<index_t>(progress_.unsat_count))
                            : truth::with_false(old, variable);
            progress_.unsat_count += breaks;
        }
    }

    // Swap-removal: the last element takes the removed one's place (its
    // own, when it is the one removed).
    [[gnu::always_inline]] void remove_unsat(index_t clause, index_t position) {
        if (position >= progress_.unsat_count || unsat_clauses_[position] != clause) [[unlikely]]
            zoq::raise_fault("clause to remove is not among the unsatisfied clauses");
        const index_t last = unsat_clauses_[--progress_.unsat_count];
        unsat_clauses_[position] = last;
        truth_[last] = truth::unsatisfied_at(position);
    }

protected:
    // A search may specialise the flip for its own target (sat_probsat's
    // straight_flip.h) on the same pointers and the same invariants.
    std::uint8_t *const values_;
    count_t *const break_counts_;
    const occurrence_start<index_t> *const occurrence_starts_;
    const index_t *const occurrences_;
    truth_record *const truth_;
    index_t *const unsat_clauses_;
    walk_progress progress_;
    const std::uint64_t num_variables_;
    const std::uint64_t clause_count_;
    const std::uint64_t occurrence_count_;
};

}  // namespace zoq_algorithms::satisfiability::walk
