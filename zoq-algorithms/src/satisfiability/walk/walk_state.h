// The state the local search keeps up to date, and how set-up builds it.
//
// The search is bound by memory latency on large instances, so the state is
// laid out for few cache misses per step:
//
// - Break counts are kept exact after every flip instead of being counted
//   from the occurrence lists at each step: per clause the number of true
//   literals and the sum of their variables (which names the one true
//   variable of a clause with exactly one true literal), and per variable
//   the number of clauses in which it is that one true variable.  A step
//   then reads one count per literal of the picked clause.
// - The break counts, which a step reads for every literal of the picked
//   clause and a flip updates for the clauses it touches, are a dense array
//   of their own, apart from the values and the occurrence starts, which
//   only the flipped variable needs: at four bytes a variable they stay in
//   a core's own cache for much larger instances than the whole state does.
// - The picked clause costs one memory access (clause_slots.h), and the
//   per-clause records a flip touches are small (truth_records.h).
// - Occurrence lists never change after set-up, so they are one flat array:
//   variable v's positive list is occurrences[positive_start, negative_start)
//   of its entry in `occurrence_starts`, its negative list runs on to the
//   next entry's positive_start.  A sentinel entry after the last variable
//   closes the last list.  Every list is ascending.
//
// A clause without a true literal has no true variables to sum, so its
// record holds its position in `unsat_clauses` there instead: the search
// finds the position in the record it reads and writes anyway, and needs no
// table of positions beside it.
//
// Where time bounds the search (not the fuel-bound aarch64 build), the
// compact layout with one-byte break counts, which large inputs take, also
// stores the per-clause records in the order of their clauses' first
// variables: the clauses a variable leads then lie together,
// so a flip finds a share of its records in a few cache lines instead of one
// line each.  Only where the records lie changes: set-up fills the
// occurrence lists and the unsatisfied list in the clauses' own order, with
// each clause's new index, so every list keeps its order and every step the
// same choices.  The renumbering is made within set-up's passes (the slots
// are built in the new order, and the passes that follow read them through
// it), not as a copy afterwards.
//
// A layout names the index width and the two per-clause stores.  The
// general one serves every instance; the compact one, half the memory per
// clause, serves instances of two- and three-literal clauses over at most
// 2^20 variables, the shape of generated challenges.  Both give the same
// search, draw for draw.
#pragma once

#include <cstdint>
#include <limits>
#include <utility>

#include "containers/vec.h"
#include "rng/chacha12_rng.h"
#include "satisfiability/walk/clause_slots.h"
#include "satisfiability/walk/fuel_bound_target.h"
#include "satisfiability/walk/input_shape.h"
#include "satisfiability/walk/truth_records.h"
#include "satisfiability/walk/working_clauses.h"

namespace zoq_algorithms::satisfiability::walk {

template <typename index_t>
struct occurrence_start {
    index_t positive_start;
    index_t negative_start;
};

// Entries of clause 0 after the last list, so that the search may read a
// fixed number of entries from the start of any list.  At the usual clause
// ratios a variable occurs about 13 times.
constexpr std::uint32_t occurrence_slack = 16;

// Each layout says which inputs it serves.  Simplification only drops
// clauses and literals, and shortens clauses without leaving any shorter
// than two, so the input's shape bounds the working clauses'.
template <typename index_t>
struct general_layout {
    using index_type = index_t;
    using count_type = index_t;
    using slots = inline_slots<index_t>;
    using truth = split_truth<index_t>;

    // Every variable index, clause index and literal position, and the ends
    // one past the last of each (the occurrence starts' sentinel entry among
    // them), fit the index type.
    static constexpr bool renumbers_clauses = false;

    static constexpr bool fits(const input_shape &shape) noexcept {
        constexpr std::uint64_t limit = std::numeric_limits<index_t>::max();
        return shape.num_variables < limit && shape.clause_count < limit &&
               shape.literal_count < limit;
    }
};

// `count_t` is the width of the break counts, which a step reads for every
// literal of its clause and a flip updates at random places: one byte when
// no literal occurs in more than 255 clauses (a break count never exceeds
// the length of the variable's occurrence list), a quarter of the memory,
// which keeps the counts in a nearer cache on large instances.
template <typename count_t>
struct compact_layout_of {
    using index_type = std::uint32_t;
    using count_type = count_t;
    using slots = packed_slots;
    using truth = packed_truth;

    // With the byte counts, which only inputs large enough to outgrow the
    // core's own caches take (input_shape.h).  Renumbering costs set-up a
    // pass and its operations, and buys only cache hits, which the
    // fuel-bound target is not charged for.
    static constexpr bool renumbers_clauses = !fuel_bound_target && sizeof(count_t) == 1;

    // Variables that fit a packed literal code, unsatisfied positions that
    // fit a packed record, no clause of more than three literals, and
    // occurrence lists no longer than the counts can hold.
    static constexpr bool fits(const input_shape &shape) noexcept {
        // Counts as wide as the clause indices hold any list.
        constexpr bool holds_any_list = sizeof(count_t) >= sizeof(index_type);
        constexpr std::uint64_t count_limit = std::numeric_limits<count_t>::max();
        return shape.num_variables <= packed_slots::variable_limit &&
               shape.clause_count < packed_truth::payload_limit && shape.longest_clause <= 3 &&
               (holds_any_list || shape.most_occurrences <= count_limit);
    }
};

using compact_layout = compact_layout_of<std::uint32_t>;
using compact_byte_count_layout = compact_layout_of<std::uint8_t>;

// What the search changes besides the arrays it points into.  Held in one
// struct, so that the search's local copy of it and the write-back when the
// search ends cover every member, those added later included.
struct walk_progress {
    std::uint64_t unsat_count = 0;  // entries of `unsat_clauses` in use
};

template <typename layout>
struct walk_state {
    using index_t = typename layout::index_type;
    using truth_record = typename layout::truth::record;

    std::uint64_t clause_count = 0;
    typename layout::slots slots;                           // per working clause
    zoq::vec<std::uint8_t> values;                          // per variable, 0 or 1
    zoq::vec<typename layout::count_type> break_counts;     // per variable
    zoq::vec<occurrence_start<index_t>> occurrence_starts;  // n entries and the sentinel
    zoq::vec<index_t> occurrences;
    zoq::vec<truth_record> truth;     // per working clause
    zoq::vec<index_t> unsat_clauses;  // room for every working clause, and one more
    walk_progress progress;
    zoq::vec<std::uint32_t> candidates;  // room for the longest clause

    std::uint64_t num_variables() const noexcept { return values.size(); }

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

// The clauses in their own order when the slots hold them renumbered:
// clause i is in slot `placement[i]`.  Those slots lie at random, so each
// read fetches the slot a fixed distance ahead in either direction (one pass
// runs forwards, the other backwards), which overlaps the misses.
template <typename slots_type>
struct renumbered_reader {
    static constexpr std::uint64_t distance = 16;

    typename slots_type::reader slots;
    const std::uint32_t *placement;
    std::uint64_t clause_count;

    auto at(std::uint64_t clause) const noexcept {
        if (clause + distance < clause_count)
            __builtin_prefetch(slots.address_of(placement[clause + distance]));
        if (clause >= distance) __builtin_prefetch(slots.address_of(placement[clause - distance]));
        return slots.at(placement[clause]);
    }
};

// Where clause i's record lies: at i, or where a renumbering put it.
struct same_place {
    std::uint64_t operator()(std::uint64_t clause) const noexcept { return clause; }
};
struct placed {
    const std::uint32_t *placement;
    std::uint64_t operator()(std::uint64_t clause) const noexcept { return placement[clause]; }
};

// The new index of each working clause: clauses in order of their first
// literal's variable, and those of one variable in their own order (a
// counting sort).  Each of the `clause_count` indices is named once.
inline zoq::vec<std::uint32_t> order_by_first_variable(
    const working_clauses<std::uint32_t> &clauses, std::uint64_t num_variables) {
    const std::uint64_t clause_count = clauses.clause_count;
    // Entry v + 1 counts the clauses led by v; the running sums then make
    // entry v the first index of v's clauses.
    zoq::vec<std::uint32_t> next = zoq::vec<std::uint32_t>::filled(num_variables + 1, 0);
    std::uint32_t *first_index = next.data();
    for (std::uint64_t i = 0; i < clause_count; ++i)
        ++first_index[std::uint64_t{variable_of(*clauses.begin_of(i))} + 1];
    for (std::uint64_t v = 1; v <= num_variables; ++v) first_index[v] += first_index[v - 1];
    zoq::vec<std::uint32_t> placement = zoq::vec<std::uint32_t>::filled(clause_count, 0);
    std::uint32_t *place = placement.data();
    for (std::uint64_t i = 0; i < clause_count; ++i)
        place[i] = first_index[variable_of(*clauses.begin_of(i))]++;
    return placement;
}

// Forced variables take their value, every other variable one fair boolean
// draw, in variable order.
template <typename layout>
void choose_starting_assignment(walk_state<layout> &state, const std::uint8_t *forced,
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

// One pass over the clauses for what set-up counts: each literal's
// occurrences (into the occurrence starts, as list lengths) and, under the
// starting assignment, each clause's true literals, its record, the break
// counts and the unsatisfied list.  Reading each clause once, rather than
// once for each count, halves the literals that set-up decodes.
template <typename layout, typename source_type, typename place_type>
void count_literals(walk_state<layout> &state, const source_type &source, place_type place) {
    using index_t = typename layout::index_type;
    using truth = typename layout::truth;
    const std::uint64_t clause_count = state.clause_count;
    const std::uint8_t *values = state.values.data();
    typename layout::count_type *break_counts = state.break_counts.data();
    occurrence_start<index_t> *starts = state.occurrence_starts.data();
    state.truth = zoq::vec<typename truth::record>::filled(clause_count, truth::counted(0, 0));
    // One entry of slack: the search may store before it knows whether the
    // entry counts.
    state.unsat_clauses = zoq::vec<index_t>::filled(clause_count + 1, 0);
    typename truth::record *records = state.truth.data();
    index_t *unsat = state.unsat_clauses.data();
    std::uint64_t unsat_count = 0;
    std::uint64_t longest = 0;
    for (std::uint64_t i = 0; i < clause_count; ++i) {
        index_t true_literals = 0, true_variables_sum = 0;
        const auto literals = source.at(i);
        for (std::uint32_t k = 0; k < literals.size(); ++k) {
            const literal_code code = literals.literal(k);
            const std::uint32_t variable = variable_of(code);
            occurrence_start<index_t> &record = starts[variable];
            ++(is_negative(code) ? record.negative_start : record.positive_start);
            if (values[variable] ^ (code & 1u)) {
                ++true_literals;
                true_variables_sum = static_cast<index_t>(true_variables_sum + variable);
            }
        }
        const std::uint64_t index = place(i);
        if (true_literals == 0) {
            records[index] = truth::unsatisfied_at(static_cast<index_t>(unsat_count));
            unsat[unsat_count++] = static_cast<index_t>(index);
        } else {
            if (true_literals == 1) ++break_counts[true_variables_sum];
            records[index] = truth::counted(true_literals, true_variables_sum);
        }
        if (literals.size() > longest) longest = literals.size();
    }
    state.progress.unsat_count = unsat_count;
    state.candidates = zoq::vec<std::uint32_t>::filled(longest, 0);
}

// Turns the list lengths that count_literals left in the occurrence starts
// into starts, and fills the lists with each clause's index.
template <typename layout, typename source_type, typename place_type>
void place_occurrences(walk_state<layout> &state, const source_type &source, place_type place) {
    using index_t = typename layout::index_type;
    occurrence_start<index_t> *starts = state.occurrence_starts.data();
    const std::uint64_t n = state.num_variables();
    // Running sums: each start becomes its list's end.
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
    state.occurrences = zoq::vec<index_t>::filled(std::uint64_t{running} + occurrence_slack, 0);
    index_t *occurrences = state.occurrences.data();
    for (std::uint64_t i = state.clause_count; i > 0; --i) {
        const std::uint64_t clause = i - 1;
        const auto literals = source.at(clause);
        const auto index = static_cast<index_t>(place(clause));
        for (std::uint32_t k = 0; k < literals.size(); ++k) {
            const literal_code code = literals.literal(k);
            occurrence_start<index_t> &record = starts[variable_of(code)];
            occurrences[--(is_negative(code) ? record.negative_start : record.positive_start)] =
                index;
        }
    }
}

}  // namespace walk_state_detail

// Builds the search state from the simplified clauses and the forced flags
// (n bytes), drawing the starting assignment from `rng`.
template <typename layout>
walk_state<layout> build_walk_state(working_clauses<typename layout::index_type> &&clauses,
                                    const zoq::vec<std::uint8_t> &forced,
                                    zoq::rng::chacha12_rng &rng) {
    using index_t = typename layout::index_type;
    walk_state<layout> state;
    state.clause_count = clauses.clause_count;
    const std::uint64_t n = forced.size();
    const auto allocate_per_variable = [&] {
        state.values = zoq::vec<std::uint8_t>::filled(n, 0);
        state.break_counts = zoq::vec<typename layout::count_type>::filled(n, 0);
        state.occurrence_starts =
            zoq::vec<occurrence_start<index_t>>::filled(n + 1, occurrence_start<index_t>{0, 0});
    };
    if constexpr (layout::renumbers_clauses) {
        // The slots take the new order first, which frees the working
        // clauses; the passes then read the slots in the clauses' own order
        // and write each clause's record and list entries at its new index.
        const zoq::vec<std::uint32_t> placement =
            walk_state_detail::order_by_first_variable(clauses, n);
        state.slots = layout::slots::build(std::move(clauses), placement.data());
        const walk_state_detail::renumbered_reader<typename layout::slots> source{
            typename layout::slots::reader(state.slots), placement.data(), state.clause_count};
        const walk_state_detail::placed place{placement.data()};
        allocate_per_variable();
        walk_state_detail::choose_starting_assignment(state, forced.data(), rng);
        walk_state_detail::count_literals(state, source, place);
        walk_state_detail::place_occurrences(state, source, place);
    } else {
        state.slots = layout::slots::build(std::move(clauses));
        allocate_per_variable();
        walk_state_detail::choose_starting_assignment(state, forced.data(), rng);
        const walk_state_detail::same_place place;
        walk_state_detail::count_literals(state, state.slots, place);
        walk_state_detail::place_occurrences(state, state.slots, place);
    }
    return state;
}

}  // namespace zoq_algorithms::satisfiability::walk
