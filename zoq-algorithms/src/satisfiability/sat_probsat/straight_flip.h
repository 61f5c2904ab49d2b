// The walk core's flip (walk/walk_flip.h) as the fuel-bound target runs it
// for the compact layout: the same updates in the same order, so the walk
// state and every later pick are the same, with fewer counted operations.
//
// - The flip works on the walk entries (clause_entries.h): the chosen
//   variable comes as the address of its entry, which holds what the flip
//   needs of it; an occurrence is the address of its clause's record; a
//   break count is the address of its weight.  Reaching any of them costs
//   no address arithmetic.
// - Each occurrence list is taken in one straight run: a switch on its
//   length enters a sequence of single-clause updates at the right place,
//   so the list costs no loop stepping or end test, only the address of
//   each entry.  A list longer than the sequence takes its leading entries
//   in a loop first.
// - A record's count of true literals is its first byte, so the switch
//   dispatches on a byte as loaded; above it, a record with one true
//   literal holds that variable's entry address (with two, less the flipped
//   variable's step, the other's), one shift away.
// - The clauses that the flip satisfies are those it removes from the
//   unsatisfied list, so each removal steps the flipped variable's weight
//   from that of a count of 0.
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
    static constexpr bool straight = straight_for<layout>;

public:
    using index_t = typename base::index_t;
    using truth_record = typename base::truth_record;

    explicit straight_flip(walk::walk_state<layout> &state) noexcept : base(state) {}

    // What a search holds while it walks: where the flip is straight, the
    // walk entries, which it builds from `state` (whose unsatisfied count is
    // this flip's progress) and the weight table, and points this flip at;
    // nothing elsewhere.
    struct no_entries {};
    using entries_type = std::conditional_t<straight_for<layout>, walk_entries, no_entries>;
    [[nodiscard]] entries_type take_entries(const walk::walk_state<layout> &state,
                                            const std::uint32_t *weights,
                                            std::uint64_t weight_count) {
        if constexpr (straight) {
            walk_entries made =
                take_walk_entries(state, this->progress_.unsat_count, weights, weight_count);
            at_ = made.at;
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
        if constexpr (straight) check_walk_entries(state, at_);
        walk::check_walk(state, this->progress_);
    }

    // The entry of the clause at `position` of the unsatisfied list.
    [[gnu::always_inline]] const clause_entry *unsat_entry(std::uint64_t position) const noexcept {
        const clause_entry *entry = at_.unsat[position];
        ZOQ_ASSERT(static_cast<std::uint64_t>(entry - at_.clauses) < this->clause_count_);
        return entry;
    }

    // Whether a pick names a variable, as an index or as an entry.
    bool names_variable(std::uint32_t variable) const noexcept {
        return variable < this->num_variables_;
    }
    bool names_variable(const variable_entry *variable) const noexcept {
        return static_cast<std::uint64_t>(variable - at_.variables) < this->num_variables_;
    }

    template <bool prefetch>
    [[gnu::always_inline]] void flip(std::uint32_t variable) {
        static_assert(!straight);
        base::template flip<prefetch>(variable);
    }
    template <bool prefetch>
    [[gnu::always_inline]] void flip(variable_entry *variable) {
        static_assert(straight);
        straight_flip_of(variable);
    }

private:
    // Entries of a list that the straight sequence takes; longer lists are
    // rare at the clause ratios of random 3-SAT (a literal occurs about six
    // times).
    static constexpr std::uint32_t straight_entries = 16;

    using entry_address = clause_entry *;

    // As walk_flip::flip: the negated occurrences first, then the positive
    // ones.
    [[gnu::always_inline]] void straight_flip_of(variable_entry *variable) {
        ZOQ_ASSERT(names_variable(variable));
        const std::uint64_t step = variable->step;
        // The clauses the flip satisfies, those it removes from the
        // unsatisfied list, are those in which the flipped variable is then
        // the one true variable: each removal steps its weight from that of
        // a count of 0.
        if (variable->value) {
            variable->weight = at_.weights;
            for_each_clause(variable->negative_end, variable->negative_length,
                            [&](entry_address entry) { make_true_in(variable, step, entry); });
            for_each_clause(variable->positive_end, variable->positive_length,
                            [&](entry_address entry) { make_false_in(variable, step, entry); });
            variable->value = false;
        } else {
            for_each_clause(variable->negative_end, variable->negative_length,
                            [&](entry_address entry) { make_false_in(variable, step, entry); });
            variable->weight = at_.weights;
            for_each_clause(variable->positive_end, variable->positive_length,
                            [&](entry_address entry) { make_true_in(variable, step, entry); });
            variable->value = true;
        }
        ZOQ_ASSERT(is_weight(variable->weight));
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

    // The variable entry that a record with one true literal names.
    [[gnu::always_inline]] static variable_entry *named(std::uint64_t record) noexcept {
        return reinterpret_cast<variable_entry *>(above_count(record));
    }

    // The count of a clause's true literals, the first byte of its record,
    // read as a byte so that the switch takes it as loaded.
    [[gnu::always_inline]] static std::uint8_t true_literals(const clause_entry *entry) noexcept {
        return *reinterpret_cast<const std::uint8_t *>(&entry->record);
    }

    [[gnu::always_inline]] bool is_entry(const clause_entry *entry) const noexcept {
        return static_cast<std::uint64_t>(entry - at_.clauses) < this->clause_count_;
    }
    // Checked builds: the address of one of the n variables' entries.
    bool is_variable_entry(const variable_entry *entry) const noexcept {
        const std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(entry) -
                                      reinterpret_cast<std::uintptr_t>(at_.variables);
        return offset % sizeof(variable_entry) == 0 &&
               offset / sizeof(variable_entry) < this->num_variables_;
    }
    [[gnu::always_inline]] bool is_weight(const std::uint32_t *weight) const noexcept {
        return static_cast<std::uint64_t>(weight - at_.weights) < at_.weight_count;
    }

    // A literal of the flipped variable, whose step is `step`, becomes true
    // in the clause of `entry`.
    [[gnu::always_inline]] void make_true_in(variable_entry *variable, std::uint64_t step,
                                             clause_entry *entry) {
        ZOQ_ASSERT(is_entry(entry));
        const std::uint8_t count = true_literals(entry);
        const std::uint64_t old = entry->record;
        entry->record = old + step;
        switch (count) {
            case 1: {
                variable_entry *const sole = named(old);
                ZOQ_ASSERT(is_variable_entry(sole) && sole != variable &&
                           is_weight(sole->weight - 1));
                --sole->weight;
                break;
            }
            case 0:
                remove_unsat(entry, old, step);
                ++variable->weight;
                break;
            default: break;
        }
    }

    // A literal of the flipped variable, whose step is `step`, becomes false
    // in the clause of `entry`.
    [[gnu::always_inline]] void make_false_in(variable_entry *variable, std::uint64_t step,
                                              clause_entry *entry) {
        ZOQ_ASSERT(is_entry(entry));
        const std::uint8_t count = true_literals(entry);
        ZOQ_ASSERT(count >= 1);
        const std::uint64_t now = entry->record - step;
        entry->record = now;
        switch (count) {
            case 2: {
                // Less the flipped variable, the record names the other
                // true variable.
                variable_entry *const other = named(now);
                ZOQ_ASSERT(is_variable_entry(other) && other != variable &&
                           is_weight(other->weight + 1));
                ++other->weight;
                break;
            }
            case 1: {
                // The clause loses its last true literal: appended, its
                // position in its record.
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
        const std::uint64_t position = above_count(unsatisfied);
        clause_entry **const place = at_.unsat + position;
        if (position >= this->progress_.unsat_count || *place != entry) [[unlikely]]
            zoq::raise_fault("clause to remove is not among the unsatisfied clauses");
        clause_entry *const last = at_.unsat[--this->progress_.unsat_count];
        *place = last;
        last->record = unsatisfied;
        entry->record = step;
    }

    // The walk entries, once take_entries has built them.
    struct no_pointers {};
    [[no_unique_address]] std::conditional_t<straight, entry_pointers, no_pointers> at_{};
};

}  // namespace zoq_algorithms::satisfiability::sat_probsat
