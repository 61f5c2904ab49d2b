// The state the local search keeps up to date, and how set-up builds it.
//
// The search is bound by memory latency on large instances, so the state is
// laid out for few cache misses per step:
//
// - Break counts are kept exact after every flip instead of being counted
//   from the occurrence lists at each step: per clause the number of true
//   literals and the XOR of their variables (which names the one true
//   variable of a clause with exactly one true literal), and per variable
//   the number of clauses in which it is that one true variable.  A step
//   then reads one count per literal of the picked clause.
// - The break counts, which a step reads for every literal of the picked
//   clause and a flip updates for the clauses it touches, are a dense array
//   of their own, apart from the values and the occurrence starts, which
//   only the flipped variable needs: at four bytes a variable the counts
//   stay in the core's own cache up to about 100,000 variables.
// - A clause of up to three literals, the common case, is held inline in a
//   slot of its own, so the picked clause costs one memory access.  Longer
//   clauses stay in the flat working store; it is released once it holds
//   nothing that the slots lack.
// - Occurrence lists never change after set-up, so they are one flat array:
//   variable v's positive list is occurrences[positive_start, negative_start)
//   of its entry in `occurrence_starts`, its negative list runs on to the
//   next entry's positive_start.  A sentinel entry after the last variable
//   closes the last list.  Every list is ascending.
//
// A clause without a true literal has no true variables to XOR, so its
// record holds its position in `unsat_clauses` there instead: the search
// finds the position in the record it reads and writes anyway, and needs no
// table of positions beside it.
#pragma once

#include <cstdint>

#include "containers/vec.h"
#include "rng/chacha12_rng.h"
#include "satisfiability/sat_varnel/working_clauses.h"

namespace zoq_algorithms::satisfiability::sat_varnel {

template <typename index_t>
struct occurrence_start {
    index_t positive_start;
    index_t negative_start;
};

// The literals of one working clause as a search step reads them.
struct clause_slot {
    static constexpr std::uint32_t inline_capacity = 3;
    literal_code literal[inline_capacity];
    // 2 or 3 when the literals are inline; 0 when the clause is longer and
    // lies in the flat store (a working clause has at least two literals).
    std::uint32_t inline_length;
};

struct literal_span {
    const literal_code *begin;
    const literal_code *end;
};

// Kept together so that a flip touches one place per clause.
template <typename index_t>
struct clause_truth {
    index_t true_literals;
    // With true literals, the XOR of their variables; without, the clause's
    // position in `unsat_clauses`.
    index_t true_variables_xor;
};

template <typename index_t>
struct walk_state {
    std::uint64_t clause_count = 0;
    zoq::vec<clause_slot> slots;  // per working clause
    // Empty unless some clause has more than three literals.
    working_clauses<index_t> long_clauses;
    zoq::vec<std::uint8_t> values;  // per variable, 0 or 1
    // Per variable and one more, the sentinel, whose count nothing reads.
    zoq::vec<index_t> break_counts;
    zoq::vec<occurrence_start<index_t>> occurrence_starts;  // n entries and the sentinel
    zoq::vec<index_t> occurrences;
    zoq::vec<clause_truth<index_t>> truth;  // per working clause
    zoq::vec<index_t> unsat_clauses;  // room for every working clause, and one more
    std::uint64_t unsat_count = 0;
    zoq::vec<std::uint32_t> candidates;  // room for the longest clause

    std::uint64_t num_variables() const noexcept { return values.size(); }

    literal_span literals_of(std::uint64_t clause) const noexcept {
        const clause_slot &slot = slots.data()[clause];
        if (slot.inline_length != 0) [[likely]]
            return {slot.literal, slot.literal + slot.inline_length};
        return {long_clauses.begin_of(clause), long_clauses.end_of(clause)};
    }

    // The current assignment as Solution values, one 0/1 byte per variable.
    zoq::vec<std::uint8_t> assignment() const {
        const std::uint64_t n = num_variables();
        zoq::vec<std::uint8_t> copy = zoq::vec<std::uint8_t>::filled(n, 0);
        const std::uint8_t *from = values.data();
        std::uint8_t *out = copy.data();
        for (std::uint64_t v = 0; v < n; ++v) out[v] = from[v];
        return copy;
    }
};

namespace walk_state_detail {

// Forced variables take their value, every other variable one fair boolean
// draw, in variable order.
template <typename index_t>
void choose_starting_assignment(walk_state<index_t> &state, const std::uint8_t *forced,
                                zoq::rng::chacha12_rng &rng) {
    std::uint8_t *values = state.values.data();
    const std::uint64_t n = state.num_variables();
    for (std::uint64_t v = 0; v < n; ++v) {
        if (forced[v] == forced_true)
            values[v] = 1;
        else if (forced[v] == forced_false)
            values[v] = 0;
        else
            values[v] = rng.fair_bool() ? 1 : 0;
    }
}

// Moves short clauses into slots; keeps the flat store only when a clause
// needs it.
template <typename index_t>
void build_slots(walk_state<index_t> &state, working_clauses<index_t> &&given) {
    working_clauses<index_t> clauses = static_cast<working_clauses<index_t> &&>(given);
    const std::uint64_t clause_count = clauses.clause_count;
    state.clause_count = clause_count;
    state.slots = zoq::vec<clause_slot>::filled(clause_count, clause_slot{});
    clause_slot *slots = state.slots.data();
    bool any_long = false;
    for (std::uint64_t i = 0; i < clause_count; ++i) {
        const literal_code *begin = clauses.begin_of(i), *end = clauses.end_of(i);
        const auto length = static_cast<std::uint64_t>(end - begin);
        if (length > clause_slot::inline_capacity) {
            any_long = true;
            continue;
        }
        for (std::uint64_t k = 0; k < length; ++k) slots[i].literal[k] = begin[k];
        slots[i].inline_length = static_cast<std::uint32_t>(length);
    }
    if (any_long) state.long_clauses = static_cast<working_clauses<index_t> &&>(clauses);
}

template <typename index_t>
void build_occurrences(walk_state<index_t> &state) {
    occurrence_start<index_t> *starts = state.occurrence_starts.data();
    const std::uint64_t n = state.num_variables();
    // List lengths first, then running sums: each start becomes its list's end.
    for (std::uint64_t i = 0; i < state.clause_count; ++i) {
        const literal_span span = state.literals_of(i);
        for (const literal_code *l = span.begin; l != span.end; ++l) {
            occurrence_start<index_t> &record = starts[variable_of(*l)];
            ++(is_negative(*l) ? record.negative_start : record.positive_start);
        }
    }
    index_t running = 0;
    for (std::uint64_t v = 0; v < n; ++v) {
        running = static_cast<index_t>(running + starts[v].positive_start);
        starts[v].positive_start = running;
        running = static_cast<index_t>(running + starts[v].negative_start);
        starts[v].negative_start = running;
    }
    starts[n].positive_start = running;
    // Filling from the last clause backwards moves every start down to the
    // beginning of its list and leaves each list ascending.
    state.occurrences = zoq::vec<index_t>::filled(running, 0);
    index_t *occurrences = state.occurrences.data();
    for (std::uint64_t i = state.clause_count; i > 0; --i) {
        const std::uint64_t clause = i - 1;
        const literal_span span = state.literals_of(clause);
        for (const literal_code *l = span.begin; l != span.end; ++l) {
            occurrence_start<index_t> &record = starts[variable_of(*l)];
            occurrences[--(is_negative(*l) ? record.negative_start : record.positive_start)] =
                static_cast<index_t>(clause);
        }
    }
}

template <typename index_t>
void count_true_literals(walk_state<index_t> &state) {
    const std::uint64_t clause_count = state.clause_count;
    const std::uint8_t *values = state.values.data();
    index_t *break_counts = state.break_counts.data();
    state.truth = zoq::vec<clause_truth<index_t>>::filled(clause_count, clause_truth<index_t>{0, 0});
    // One entry of slack: the search stores before it knows whether the
    // entry counts.
    state.unsat_clauses = zoq::vec<index_t>::filled(clause_count + 1, 0);
    clause_truth<index_t> *truth = state.truth.data();
    index_t *unsat = state.unsat_clauses.data();
    std::uint64_t unsat_count = 0;
    std::uint64_t longest = 0;
    for (std::uint64_t i = 0; i < clause_count; ++i) {
        clause_truth<index_t> counted{0, 0};
        const literal_span span = state.literals_of(i);
        for (const literal_code *l = span.begin; l != span.end; ++l) {
            const std::uint32_t variable = variable_of(*l);
            if (values[variable] ^ (*l & 1u)) {
                ++counted.true_literals;
                counted.true_variables_xor ^= variable;
            }
        }
        if (counted.true_literals == 0) {
            counted.true_variables_xor = static_cast<index_t>(unsat_count);
            unsat[unsat_count++] = static_cast<index_t>(i);
        } else if (counted.true_literals == 1) {
            ++break_counts[counted.true_variables_xor];
        }
        truth[i] = counted;
        const auto length = static_cast<std::uint64_t>(span.end - span.begin);
        if (length > longest) longest = length;
    }
    state.unsat_count = unsat_count;
    state.candidates = zoq::vec<std::uint32_t>::filled(longest, 0);
}

}  // namespace walk_state_detail

// Builds the search state from the simplified clauses and the forced flags
// (n bytes), drawing the starting assignment from `rng`.
template <typename index_t>
walk_state<index_t> build_walk_state(working_clauses<index_t> &&clauses,
                                     const zoq::vec<std::uint8_t> &forced,
                                     zoq::rng::chacha12_rng &rng) {
    walk_state<index_t> state;
    walk_state_detail::build_slots(state, static_cast<working_clauses<index_t> &&>(clauses));
    const std::uint64_t n = forced.size();
    state.values = zoq::vec<std::uint8_t>::filled(n, 0);
    state.break_counts = zoq::vec<index_t>::filled(n + 1, 0);
    state.occurrence_starts =
        zoq::vec<occurrence_start<index_t>>::filled(n + 1, occurrence_start<index_t>{0, 0});
    walk_state_detail::choose_starting_assignment(state, forced.data(), rng);
    walk_state_detail::build_occurrences(state);
    walk_state_detail::count_true_literals(state);
    return state;
}

}  // namespace zoq_algorithms::satisfiability::sat_varnel
