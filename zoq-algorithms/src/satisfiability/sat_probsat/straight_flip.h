// The walk core's flip (walk/walk_flip.h) as the fuel-bound target runs it
// for the compact layout: the same updates in the same order, so the walk
// state and every later pick are the same, with fewer counted operations.
//
// - The flip works on the clause entries (clause_entries.h): an occurrence
//   is the address of its clause's record, and the unsatisfied list holds
//   the same addresses, so reaching a record costs no address arithmetic.
// - Each occurrence list is taken in one straight run: a switch on its
//   length enters a sequence of single-clause updates at the right place,
//   so the list costs no loop stepping or end test, only the address of
//   each entry.  A list longer than the sequence takes its leading entries
//   in a loop first.
// - A record holds a count of at most three in its low two bits and a
//   variable sum (times four) or an unsatisfied position (times eight)
//   above them, so the record less its count is already the byte offset of
//   the break count it names (four-byte counts) or of the clause's place in
//   the unsatisfied list (eight-byte addresses), and no shift is needed to
//   reach either.
// - The clauses that the flip satisfies are those it removes from the
//   unsatisfied list, so their number, the flipped variable's new break
//   count, is the fall of the unsatisfied count.
//
// Elsewhere (other layouts, and targets where time counts) it is the walk
// core's own flip on the walk state itself.
#pragma once

#include <cstdint>
#include <type_traits>

#include "check.h"
#include "fault.h"
#include "satisfiability/sat_probsat/clause_entries.h"
#include "satisfiability/walk/fuel_bound_target.h"
#include "satisfiability/walk/truth_records.h"
#include "satisfiability/walk/walk_check.h"
#include "satisfiability/walk/walk_flip.h"

namespace zoq_algorithms::satisfiability::sat_probsat {

// Whether the flip of `layout` is the straight one.
template <typename layout>
inline constexpr bool straight_for =
    walk::fuel_bound_target && std::is_same_v<typename layout::truth, walk::packed_truth>;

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

    // What a search holds while it walks: the clause entries where the flip
    // is straight, which it builds from `state` (whose unsatisfied count is
    // this flip's progress) and points this flip at; nothing elsewhere.
    struct no_entries {};
    using entries_type = std::conditional_t<straight_for<layout>, clause_entries, no_entries>;
    [[nodiscard]] entries_type take_entries(const walk::walk_state<layout> &state) {
        if constexpr (straight) {
            clause_entries made = address_clauses(state, this->progress_.unsat_count);
            at_ = made.pointers();
            return made;
        } else {
            return {};
        }
    }

    // Writes what the flip keeps apart from `state` back into it; with a
    // checked build's recount, `state` is then checked against the
    // assignment.
    void restore(walk::walk_state<layout> &state) const {
        if constexpr (straight) restore_walk_state(state, at_, this->progress_.unsat_count);
    }
    void check(walk::walk_state<layout> &state) const {
        restore(state);
        if constexpr (straight) check_clause_entries(state, at_);
        walk::check_walk(state, this->progress_);
    }

    // The literals of the clause at `position` of the unsatisfied list.
    template <typename reader>
    [[gnu::always_inline]] auto unsat_literals(std::uint64_t position,
                                               const reader &slots) const noexcept {
        if constexpr (straight) {
            const clause_entry *entry = at_.unsat[position];
            ZOQ_ASSERT(static_cast<std::uint64_t>(entry - at_.entries) < this->clause_count_);
            return typename layout::slots::view{entry->literals};
        } else {
            const index_t clause = this->unsat_clause(position);
            ZOQ_ASSERT(clause < this->clause_count_);
            return slots.at(clause);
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
    static constexpr bool straight = straight_for<layout>;
    // Four-byte counts: a record less its count is a count's byte offset.
    static constexpr bool counts_at_record_offsets = sizeof(count_t) == 4;
    static_assert(sizeof(clause_entry *) == 8 || !straight);

    // Entries of a list that the straight sequence takes; longer lists are
    // rare at the clause ratios of random 3-SAT (a literal occurs about six
    // times).
    static constexpr std::uint32_t straight_entries = 16;

    using entry_address = clause_entry *;

    // As walk_flip::flip: the negated occurrences first, then the positive
    // ones.
    [[gnu::always_inline]] void straight_flip_of(std::uint32_t variable) {
        const auto *starts = this->occurrence_starts_ + variable;
        const index_t positive_start = starts[0].positive_start;
        const index_t negative_start = starts[0].negative_start;
        const index_t negative_end = starts[1].positive_start;
        ZOQ_ASSERT(positive_start <= negative_start && negative_start <= negative_end &&
                   negative_end <= this->occurrence_count_);
        const entry_address *positive_list_end = at_.occurrences + negative_start;
        const entry_address *negative_list_end = at_.occurrences + negative_end;
        const index_t positive_length = negative_start - positive_start;
        const index_t negative_length = negative_end - negative_start;
        const std::uint64_t step = truth::step(variable);
        const std::uintptr_t others = bases_.other_counts - (step - 1);
        const std::uint8_t value = this->values_[variable];
        std::uint64_t unsat_before;
        if (value) {
            unsat_before = this->progress_.unsat_count;
            for_each_clause(negative_list_end, negative_length,
                            [&](entry_address entry) { make_true_in(variable, step, entry); });
            const std::uint64_t satisfied = unsat_before - this->progress_.unsat_count;
            this->break_counts_[variable] = static_cast<count_t>(satisfied);
            for_each_clause(positive_list_end, positive_length, [&](entry_address entry) {
                make_false_in(variable, step, others, entry);
            });
        } else {
            for_each_clause(negative_list_end, negative_length, [&](entry_address entry) {
                make_false_in(variable, step, others, entry);
            });
            unsat_before = this->progress_.unsat_count;
            for_each_clause(positive_list_end, positive_length,
                            [&](entry_address entry) { make_true_in(variable, step, entry); });
            const std::uint64_t satisfied = unsat_before - this->progress_.unsat_count;
            this->break_counts_[variable] = static_cast<count_t>(satisfied);
        }
        this->values_[variable] = value ^ 1;
    }

    // The `length` entries before `end`, in order.
    template <typename update_type>
    [[gnu::always_inline]] static void for_each_clause(const entry_address *end, index_t length,
                                                       update_type &&update) {
        switch (length) {
            default:
                for (const entry_address *clause = end - length; clause != end - straight_entries;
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
    [[gnu::always_inline]] count_t &count_named(std::uint64_t record,
                                                std::uintptr_t from) const noexcept {
        if constexpr (counts_at_record_offsets) {
            return *reinterpret_cast<count_t *>(from + record);
        } else {
            const std::uintptr_t offset =
                from + record - reinterpret_cast<std::uintptr_t>(this->break_counts_);
            return this->break_counts_[static_cast<std::uint32_t>(offset) >> 2];
        }
    }

    [[gnu::always_inline]] static std::uint32_t true_literals(std::uint64_t record) noexcept {
        return static_cast<std::uint32_t>(record) & 3u;
    }
    // The payload of a record with a true literal.
    [[gnu::always_inline]] static std::uint64_t sum_of(std::uint64_t record) noexcept {
        return record >> 2;
    }

    [[gnu::always_inline]] bool is_entry(const clause_entry *entry) const noexcept {
        return static_cast<std::uint64_t>(entry - at_.entries) < this->clause_count_;
    }

    // The literal of `variable` becomes true in the clause of `entry`.
    [[gnu::always_inline]] void make_true_in(std::uint32_t variable, std::uint64_t step,
                                             clause_entry *entry) {
        ZOQ_ASSERT(is_entry(entry));
        const std::uint64_t old = entry->record;
        entry->record = old + step;
        switch (true_literals(old)) {
            case 1: {
                count_t &count = count_named(old, bases_.sole_counts);
                ZOQ_ASSERT(sum_of(old) < this->num_variables_ && sum_of(old) != variable &&
                           count > 0);
                --count;
                break;
            }
            case 0: remove_unsat(entry, old, step); break;
            default: break;
        }
    }

    // The literal of `variable` becomes false in the clause of `entry`.
    [[gnu::always_inline]] void make_false_in(std::uint32_t variable, std::uint64_t step,
                                              std::uintptr_t others, clause_entry *entry) {
        ZOQ_ASSERT(is_entry(entry));
        const std::uint64_t old = entry->record;
        ZOQ_ASSERT(true_literals(old) >= 1);
        entry->record = old - step;
        switch (true_literals(old)) {
            case 2: {
                // The sum less `variable` is the other true variable.
                ZOQ_ASSERT(sum_of(old) - variable < this->num_variables_ &&
                           sum_of(old) - variable != variable);
                ++count_named(old, others);
                break;
            }
            case 1: {
                // The clause loses its last true literal: appended, its
                // place in its record.
                ZOQ_ASSERT(this->progress_.unsat_count < this->clause_count_);
                const std::uint64_t position = this->progress_.unsat_count;
                at_.unsat[position] = entry;
                entry->record = unsatisfied_entry_record(position);
                this->progress_.unsat_count = position + 1;
                break;
            }
            default: break;
        }
    }

    // Swap-removal of the clause of `entry`, whose record, `unsatisfied`,
    // holds its place (as walk_flip's); the record then names `variable`,
    // the step of its one true literal.
    [[gnu::always_inline]] void remove_unsat(clause_entry *entry, std::uint64_t unsatisfied,
                                             std::uint64_t step) {
        const std::uint64_t position = unsatisfied_position(unsatisfied);
        clause_entry **const place = reinterpret_cast<clause_entry **>(
            reinterpret_cast<unsigned char *>(at_.unsat) + unsatisfied);
        if (position >= this->progress_.unsat_count || *place != entry) [[unlikely]]
            zoq::raise_fault("clause to remove is not among the unsatisfied clauses");
        clause_entry *const last = at_.unsat[--this->progress_.unsat_count];
        *place = last;
        last->record = unsatisfied;
        entry->record = step;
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
    // The clause entries, once take_entries has built them.
    struct no_pointers {};
    [[no_unique_address]] std::conditional_t<straight, entry_pointers, no_pointers> at_{};
};

}  // namespace zoq_algorithms::satisfiability::sat_probsat
