// The walk core's flip (walk/walk_flip.h) as the fuel-bound target runs it
// for the compact layout: the same updates in the same order, so the walk
// state and every later pick are the same, with fewer counted operations.
//
// - Each occurrence list is taken in one straight run: a switch on its
//   length enters a sequence of single-clause updates at the right place,
//   so the list costs no loop stepping or end test, only the address of
//   each entry.  A list longer than the sequence takes its leading entries
//   in a loop first.
// - A packed record holds a count of at most three in its low two bits and
//   a variable or a position above them, so the record less its count is
//   already four times that variable or position: with four-byte break
//   counts and four-byte unsatisfied entries, it is the byte offset of the
//   count or of the entry, and no shift is needed to reach it.
// - The clauses that the flip satisfies are those it removes from the
//   unsatisfied list, so their number, the flipped variable's new break
//   count, is the fall of the unsatisfied count.
//
// Elsewhere (other layouts, and targets where time counts) it is the walk
// core's own flip.
#pragma once

#include <cstdint>
#include <type_traits>

#include "check.h"
#include "fault.h"
#include "satisfiability/walk/fuel_bound_target.h"
#include "satisfiability/walk/truth_records.h"
#include "satisfiability/walk/walk_flip.h"

namespace zoq_algorithms::satisfiability::sat_probsat {

template <typename layout>
class straight_flip : public walk::walk_flip<layout> {
    using base = walk::walk_flip<layout>;
    using truth = typename base::truth;
    using count_t = typename base::count_t;

public:
    using index_t = typename base::index_t;
    using truth_record = typename base::truth_record;

    explicit straight_flip(walk::walk_state<layout> &state) noexcept : base(state) {
        if constexpr (straight) {
            const auto counts = reinterpret_cast<std::uintptr_t>(this->break_counts_);
            bases_ = {counts - 1, counts - 2};
        }
    }

    template <bool prefetch>
    [[gnu::always_inline]] void flip(std::uint32_t variable) {
        if constexpr (straight)
            straight_flip_of(variable);
        else
            base::template flip<prefetch>(variable);
    }

private:
    static constexpr bool straight =
        walk::fuel_bound_target && std::is_same_v<truth, walk::packed_truth>;
    // Four-byte counts: a record less its count is a count's byte offset.
    static constexpr bool counts_at_record_offsets = sizeof(count_t) == 4;
    static_assert(sizeof(index_t) == 4 || !straight);

    // Entries of a list that the straight sequence takes; longer lists are
    // rare at the clause ratios of random 3-SAT (a literal occurs about six
    // times).
    static constexpr std::uint32_t straight_entries = 16;

    // As walk_flip::flip: the negated occurrences first, then the positive
    // ones.
    [[gnu::always_inline]] void straight_flip_of(std::uint32_t variable) {
        const auto *starts = this->occurrence_starts_ + variable;
        const index_t positive_start = starts[0].positive_start;
        const index_t negative_start = starts[0].negative_start;
        const index_t negative_end = starts[1].positive_start;
        ZOQ_ASSERT(positive_start <= negative_start && negative_start <= negative_end &&
                   negative_end <= this->occurrence_count_);
        const index_t *positive_list_end = this->occurrences_ + negative_start;
        const index_t *negative_list_end = this->occurrences_ + negative_end;
        const index_t positive_length = negative_start - positive_start;
        const index_t negative_length = negative_end - negative_start;
        const truth_record step = truth::step(variable);
        const std::uintptr_t others = bases_.other_counts - (step - 1);
        const std::uint8_t value = this->values_[variable];
        std::uint64_t unsat_before;
        if (value) {
            unsat_before = this->progress_.unsat_count;
            for_each_clause(negative_list_end, negative_length,
                            [&](index_t index) { make_true_in(variable, step, index); });
            const std::uint64_t satisfied = unsat_before - this->progress_.unsat_count;
            this->break_counts_[variable] = static_cast<count_t>(satisfied);
            for_each_clause(positive_list_end, positive_length,
                            [&](index_t index) { make_false_in(variable, step, others, index); });
        } else {
            for_each_clause(negative_list_end, negative_length,
                            [&](index_t index) { make_false_in(variable, step, others, index); });
            unsat_before = this->progress_.unsat_count;
            for_each_clause(positive_list_end, positive_length,
                            [&](index_t index) { make_true_in(variable, step, index); });
            const std::uint64_t satisfied = unsat_before - this->progress_.unsat_count;
            this->break_counts_[variable] = static_cast<count_t>(satisfied);
        }
        this->values_[variable] = value ^ 1;
    }

    // The `length` clause indices before `end`, in order.
    template <typename update_type>
    [[gnu::always_inline]] static void for_each_clause(const index_t *end, index_t length,
                                                       update_type &&update) {
        switch (length) {
            default:
                for (const index_t *clause = end - length; clause != end - straight_entries;
                     ++clause)
                    update(*clause);
                [[fallthrough]];
            case 16: update(end[-16]); [[fallthrough]];
            case 15: update(end[-15]); [[fallthrough]];
            case 14: update(end[-14]); [[fallthrough]];
            case 13: update(end[-13]); [[fallthrough]];
            case 12: update(end[-12]); [[fallthrough]];
            case 11: update(end[-11]); [[fallthrough]];
            case 10: update(end[-10]); [[fallthrough]];
            case 9: update(end[-9]); [[fallthrough]];
            case 8: update(end[-8]); [[fallthrough]];
            case 7: update(end[-7]); [[fallthrough]];
            case 6: update(end[-6]); [[fallthrough]];
            case 5: update(end[-5]); [[fallthrough]];
            case 4: update(end[-4]); [[fallthrough]];
            case 3: update(end[-3]); [[fallthrough]];
            case 2: update(end[-2]); [[fallthrough]];
            case 1: update(end[-1]); [[fallthrough]];
            case 0: break;
        }
        static_assert(straight_entries == 16);
    }

    // The break count that a record names: with a count of 1 its one true
    // variable's (from `sole_counts`), with a count of 2 the other one's
    // beside the flipped variable (from `others`, other_counts less four
    // times that variable).  With four-byte counts the record is the
    // count's byte offset from there.
    [[gnu::always_inline]] count_t &count_named(truth_record record,
                                                std::uintptr_t from) const noexcept {
        if constexpr (counts_at_record_offsets) {
            return *reinterpret_cast<count_t *>(from + record);
        } else {
            const std::uintptr_t offset =
                from + record - reinterpret_cast<std::uintptr_t>(this->break_counts_);
            return this->break_counts_[static_cast<std::uint32_t>(offset) >> 2];
        }
    }

    // The literal of `variable` becomes true in clause `index`.
    [[gnu::always_inline]] void make_true_in(std::uint32_t variable, truth_record step,
                                             index_t index) {
        ZOQ_ASSERT(index < this->clause_count_);
        truth_record &record = this->truth_[index];
        const truth_record old = record;
        record = old + step;
        switch (truth::true_literals(old)) {
            case 1: {
                count_t &count = count_named(old, bases_.sole_counts);
                ZOQ_ASSERT(truth::payload(old) < this->num_variables_ &&
                           truth::payload(old) != variable && count > 0);
                --count;
                break;
            }
            case 0: remove_unsat(index, old, step); break;
            default: break;
        }
    }

    // The literal of `variable` becomes false in clause `index`.
    [[gnu::always_inline]] void make_false_in(std::uint32_t variable, truth_record step,
                                              std::uintptr_t others, index_t index) {
        ZOQ_ASSERT(index < this->clause_count_);
        truth_record &record = this->truth_[index];
        const truth_record old = record;
        ZOQ_ASSERT(truth::true_literals(old) >= 1);
        record = old - step;
        switch (truth::true_literals(old)) {
            case 2: {
                // The payload less `variable` is the other true variable.
                ZOQ_ASSERT(truth::payload(old) - variable < this->num_variables_ &&
                           truth::payload(old) - variable != variable);
                ++count_named(old, others);
                break;
            }
            case 1: {
                // The clause loses its last true literal: appended, its
                // position in its record.
                ZOQ_ASSERT(this->progress_.unsat_count < this->clause_count_);
                const std::uint64_t position = this->progress_.unsat_count;
                this->unsat_clauses_[position] = index;
                record = truth::unsatisfied_at(static_cast<index_t>(position));
                this->progress_.unsat_count = position + 1;
                break;
            }
            default: break;
        }
    }

    // Swap-removal of the clause whose record, `unsatisfied`, holds its
    // position (as walk_flip's); the record then names `variable`, the
    // step of its one true literal.
    [[gnu::always_inline]] void remove_unsat(index_t clause, truth_record unsatisfied,
                                             truth_record step) {
        const index_t position = truth::payload(unsatisfied);
        index_t *const at = reinterpret_cast<index_t *>(
            reinterpret_cast<unsigned char *>(this->unsat_clauses_) + unsatisfied);
        if (position >= this->progress_.unsat_count || *at != clause) [[unlikely]]
            zoq::raise_fault("clause to remove is not among the unsatisfied clauses");
        const index_t last = this->unsat_clauses_[--this->progress_.unsat_count];
        *at = last;
        this->truth_[last] = unsatisfied;
        this->truth_[clause] = step;
    }

    // The address of the break counts less 1 and less 2, as integers: a
    // count's address is one addition of a record to them.  Only the
    // straight flip holds them.
    struct count_bases {
        std::uintptr_t sole_counts;
        std::uintptr_t other_counts;
    };
    struct no_bases {};
    [[no_unique_address]] std::conditional_t<straight, count_bases, no_bases> bases_{};
};

}  // namespace zoq_algorithms::satisfiability::sat_probsat
