// The walk state as the straight flip (straight_flip.h) and its pick reach
// it: an entry per clause and per variable, linked by their addresses, so
// that a step follows addresses where the walk state's arrays take address
// arithmetic, and reads as fields what the walk state packs into words.
// Addresses in place of 32-bit indices take more memory than the walk
// state; the fuel-bound target, charged for operations and not for cache
// misses, is the one that takes them.
//
// - A clause entry holds the clause's record and the addresses of its
//   variables' entries; a two-literal clause's third is the no-variable
//   entry, whose weight is 0, so a pick adds three weights for any clause.
// - A variable entry holds the address of the weight of its break count in
//   the weight table (a pick reads the weight with no lookup, and a count
//   steps by stepping the address), the step its literal adds to a record,
//   its value, and the ends and lengths of its two occurrence lists.
// - The occurrence lists and the unsatisfied list hold clause entries'
//   addresses.
//
// A clause record holds its count of true literals in its low byte, which
// the flip reads and dispatches on as a byte, and above it either the sum
// of the addresses of its true variables' entries (`step` is a variable's
// entry address above a count of 1), or, while no literal is true, the
// clause's position in the unsatisfied list.  With one true literal the
// record above its count is then the address of that variable's entry; with
// two, less the step of one of them, the other's.  Sums of three addresses
// fit above the byte while entries lie below 2^54, which set-up checks (user
// addresses on the targets' Linux take at most 52 bits).
//
// Built from the walk state when a search starts, and written back into it
// when the search ends (or a checked build recounts it), so that the walk
// state means the same as after the walk core's flip.
#pragma once

#include <bit>
#include <cstdint>
#include <source_location>

#include "check.h"
#include "containers/vec.h"
#include "fault.h"
#include "satisfiability/walk/clause_slots.h"
#include "satisfiability/walk/walk_state.h"

namespace zoq_algorithms::satisfiability::sat_probsat {

struct clause_entry;

struct variable_entry {
    const std::uint32_t *weight;
    std::uint64_t step;
    clause_entry *const *negative_end;
    clause_entry *const *positive_end;
    std::uint32_t negative_length;
    std::uint32_t positive_length;
    bool value;
};

struct clause_entry {
    std::uint64_t record;
    variable_entry *variables[3];
};

// What the straight flip holds of the entries: raw pointers, which a
// search's local copy keeps in registers.
struct entry_pointers {
    clause_entry *clauses = nullptr;
    variable_entry *variables = nullptr;  // n entries and the no-variable entry
    clause_entry *const *occurrences = nullptr;
    clause_entry **unsat = nullptr;  // room for every clause
    const std::uint32_t *weights = nullptr;
    std::uint64_t weight_count = 0;
};

// Owns the entries, the two lists of clause entries' addresses, and the
// no-variable entry's weight.
struct walk_entries {
    zoq::vec<clause_entry> clauses;
    zoq::vec<variable_entry> variables;
    zoq::vec<clause_entry *> occurrences;
    zoq::vec<clause_entry *> unsat;
    zoq::vec<std::uint32_t> no_weight;
    entry_pointers at;
};

static_assert(std::endian::native == std::endian::little,
              "a clause record's count is its first byte");

// The record's parts.
inline constexpr unsigned count_bits = 8;
inline std::uint32_t true_literals_of(std::uint64_t record) noexcept {
    return static_cast<std::uint8_t>(record);
}
inline std::uint64_t above_count(std::uint64_t record) noexcept { return record >> count_bits; }
inline std::uint64_t step_of(const variable_entry *variable) noexcept {
    return reinterpret_cast<std::uintptr_t>(variable) << count_bits | 1;
}
inline std::uint64_t unsatisfied_entry_record(std::uint64_t position) noexcept {
    return position << count_bits;
}
// Entries at or above this address would let a sum of three overflow.
inline constexpr std::uintptr_t entry_address_limit = std::uintptr_t{1} << 54;

// The entries of `state`, whose first `unsat_count` unsatisfied clauses are
// listed, with the weight table `weights` (`weight_count` of them, one for
// each break count a list allows).  The state's slots are packed
// (packed_slots).
template <typename layout>
[[gnu::noinline]] walk_entries take_walk_entries(const walk::walk_state<layout> &state,
                                                 std::uint64_t unsat_count,
                                                 const std::uint32_t *weights,
                                                 std::uint64_t weight_count) {
    const std::uint64_t n = state.num_variables();
    const std::uint64_t clause_count = state.clause_count;
    walk_entries made;
    made.clauses = zoq::vec<clause_entry>::filled(clause_count, clause_entry{});
    made.variables = zoq::vec<variable_entry>::filled(n + 1, variable_entry{});
    made.occurrences = zoq::vec<clause_entry *>::filled(state.occurrences.size(), nullptr);
    made.unsat = zoq::vec<clause_entry *>::filled(clause_count, nullptr);
    made.no_weight = zoq::vec<std::uint32_t>::filled(1, 0);
    clause_entry *clauses = made.clauses.data();
    variable_entry *variables = made.variables.data();
    clause_entry **occurrences = made.occurrences.data();
    made.at = {clauses, variables, occurrences, made.unsat.data(), weights, weight_count};
    if (reinterpret_cast<std::uintptr_t>(variables + n + 1) > entry_address_limit)
        zoq::raise_fault("the variable entries lie too high for their addresses to be summed");

    const std::uint8_t *values = state.values.data();
    const auto *break_counts = state.break_counts.data();
    const auto *starts = state.occurrence_starts.data();
    for (std::uint64_t v = 0; v < n; ++v) {
        variable_entry &entry = variables[v];
        entry.weight = weights + break_counts[v];
        entry.step = step_of(&entry);
        entry.negative_end = occurrences + starts[v + 1].positive_start;
        entry.positive_end = occurrences + starts[v].negative_start;
        entry.negative_length = starts[v + 1].positive_start - starts[v].negative_start;
        entry.positive_length = starts[v].negative_start - starts[v].positive_start;
        entry.value = values[v] != 0;
    }
    variable_entry *const no_variable = variables + n;
    no_variable->weight = made.no_weight.data();
    no_variable->negative_end = no_variable->positive_end = occurrences;

    using truth = typename layout::truth;
    const typename layout::slots::reader slots(state.slots);
    const auto *records = state.truth.data();
    for (std::uint64_t i = 0; i < clause_count; ++i) {
        const auto literals = slots.at(i);
        clause_entry &entry = clauses[i];
        entry.variables[0] = variables + literals.variable(0);
        entry.variables[1] = variables + literals.variable(1);
        entry.variables[2] = literals.size() == 3 ? variables + literals.variable(2) : no_variable;
        const auto record = records[i];
        const std::uint32_t true_literals = truth::true_literals(record);
        // The sum of the true variables' entry addresses, from the sum of
        // the variables.
        const std::uint64_t addresses =
            true_literals * reinterpret_cast<std::uintptr_t>(variables) +
            std::uint64_t{truth::payload(record)} * sizeof(variable_entry);
        entry.record = addresses << count_bits | true_literals;
    }

    const auto *unsat_clauses = state.unsat_clauses.data();
    for (std::uint64_t position = 0; position < unsat_count; ++position) {
        clause_entry *entry = clauses + unsat_clauses[position];
        entry->record = unsatisfied_entry_record(position);
        made.at.unsat[position] = entry;
    }

    const auto *clause_indices = state.occurrences.data();
    for (std::uint64_t k = 0; k < state.occurrences.size(); ++k)
        occurrences[k] = clauses + clause_indices[k];
    return made;
}

// Writes the values, break counts, records and unsatisfied list that the
// entries hold back into `state`, for `unsat_count` unsatisfied clauses.
template <typename layout>
[[gnu::noinline]] void restore_walk_state(walk::walk_state<layout> &state, const entry_pointers &at,
                                          std::uint64_t unsat_count) {
    using truth = typename layout::truth;
    using count_t = typename layout::count_type;
    const std::uint64_t n = state.num_variables();
    std::uint8_t *values = state.values.data();
    count_t *break_counts = state.break_counts.data();
    for (std::uint64_t v = 0; v < n; ++v) {
        const variable_entry &entry = at.variables[v];
        const auto count = static_cast<std::uint64_t>(entry.weight - at.weights);
        if (count >= at.weight_count)
            zoq::raise_fault("a break count's weight lies outside the weight table");
        values[v] = entry.value ? 1 : 0;
        break_counts[v] = static_cast<count_t>(count);
    }
    const std::uint64_t clause_count = state.clause_count;
    auto *records = state.truth.data();
    for (std::uint64_t i = 0; i < clause_count; ++i) {
        const std::uint64_t record = at.clauses[i].record;
        const std::uint32_t true_literals = true_literals_of(record);
        const std::uint64_t above = above_count(record);
        const std::uint64_t variables_sum =
            (above - true_literals * reinterpret_cast<std::uintptr_t>(at.variables)) /
            sizeof(variable_entry);
        records[i] = true_literals != 0
                         ? truth::counted(true_literals, static_cast<std::uint32_t>(variables_sum))
                         : truth::unsatisfied_at(static_cast<std::uint32_t>(above));
    }
    auto *unsat_clauses = state.unsat_clauses.data();
    for (std::uint64_t position = 0; position < unsat_count; ++position) {
        const auto clause = static_cast<std::uint64_t>(at.unsat[position] - at.clauses);
        if (clause >= clause_count)
            zoq::raise_fault("the unsatisfied list names an address outside the clauses");
        unsat_clauses[position] = static_cast<typename layout::index_type>(clause);
    }
}

// Faults unless the entries name `state`'s variables, lists and clauses:
// with restore_walk_state and the walk state's recount, a check of
// everything the entries keep.
template <typename layout>
void check_walk_entries(const walk::walk_state<layout> &state, const entry_pointers &at) {
    const auto fail = [](const char *what, std::uint64_t which) {
        zoq::raise_fault_format(std::source_location::current(), "entry check: %s %llu", what,
                                static_cast<unsigned long long>(which));
    };
    const std::uint64_t n = state.num_variables();
    const auto *starts = state.occurrence_starts.data();
    for (std::uint64_t v = 0; v < n; ++v) {
        const variable_entry &entry = at.variables[v];
        if (entry.step != step_of(&entry) ||
            entry.negative_end != at.occurrences + starts[v + 1].positive_start ||
            entry.positive_end != at.occurrences + starts[v].negative_start ||
            entry.negative_length != starts[v + 1].positive_start - starts[v].negative_start ||
            entry.positive_length != starts[v].negative_start - starts[v].positive_start)
            fail("the entry of another variable at variable", v);
    }
    if (at.variables[n].weight[0] != 0 || at.variables[n].negative_length != 0 ||
        at.variables[n].positive_length != 0)
        fail("the no-variable entry has a weight or lists, after variable", n);
    const typename layout::slots::reader slots(state.slots);
    for (std::uint64_t i = 0; i < state.clause_count; ++i) {
        const auto literals = slots.at(i);
        const variable_entry *const *named = at.clauses[i].variables;
        if (named[0] != at.variables + literals.variable(0) ||
            named[1] != at.variables + literals.variable(1) ||
            named[2] !=
                (literals.size() == 3 ? at.variables + literals.variable(2) : at.variables + n))
            fail("other variables in clause", i);
    }
    const auto *clause_indices = state.occurrences.data();
    for (std::uint64_t k = 0; k < state.occurrences.size(); ++k)
        if (at.occurrences[k] != at.clauses + clause_indices[k])
            fail("another clause at occurrence", k);
}

}  // namespace zoq_algorithms::satisfiability::sat_probsat
