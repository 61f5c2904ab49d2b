// The clauses as the straight flip (straight_flip.h) reaches them: each
// clause's record and its packed literals side by side in one entry, and
// the occurrence lists and the unsatisfied list holding the entries'
// addresses.  An occurrence then leads to its record with no address
// arithmetic, a clause taken from the unsatisfied list to its literals with
// one, and the swap-removal to the record of the list's last clause with
// none.
//
// Built from the walk state when a search starts, and written back into it
// when the search ends (or a checked build recounts it), so that the walk
// state means the same as after the walk core's flip.  The values, the
// break counts and the occurrence starts are the walk state's own, used in
// place.
//
// An entry's record is the walk state's packed record (truth_records.h)
// widened to 64 bits, but for a clause with no true literal: there it holds
// eight times the clause's position in the unsatisfied list, the byte
// offset of its place among the list's 8-byte addresses, so that the
// removal reaches that place in one addition.  Widened, the offset fits for
// any clause count, and a sum of at most three variables below 2^20 never
// wraps, so a record with a true literal is the walk state's, value for
// value.
#pragma once

#include <cstdint>

#include "check.h"
#include "containers/vec.h"
#include "fault.h"
#include "satisfiability/walk/clause_slots.h"
#include "satisfiability/walk/walk_state.h"

namespace zoq_algorithms::satisfiability::sat_probsat {

struct clause_entry {
    std::uint64_t record;
    std::uint64_t literals;  // the clause's packed slot (clause_slots.h)
};

// What the straight flip holds of the entries: raw pointers, which a
// search's local copy keeps in registers.
struct entry_pointers {
    clause_entry *entries = nullptr;
    clause_entry *const *occurrences = nullptr;  // parallel to the walk state's
    clause_entry **unsat = nullptr;              // room for every clause
};

// Owns the entries and the two lists of their addresses.
struct clause_entries {
    zoq::vec<clause_entry> entries;
    zoq::vec<clause_entry *> occurrences;
    zoq::vec<clause_entry *> unsat;

    entry_pointers pointers() noexcept {
        return {entries.data(), occurrences.data(), unsat.data()};
    }
};

// A record of the entries for a clause at `position` of the unsatisfied
// list, and back.
inline std::uint64_t unsatisfied_entry_record(std::uint64_t position) noexcept {
    return position << 3;
}
inline std::uint64_t unsatisfied_position(std::uint64_t record) noexcept { return record >> 3; }

// The entries of `state`'s clauses, whose first `unsat_count` unsatisfied
// clauses are listed.  The state's slots are packed (packed_slots).
template <typename layout>
[[gnu::noinline]] clause_entries address_clauses(const walk::walk_state<layout> &state,
                                                 std::uint64_t unsat_count) {
    const std::uint64_t clause_count = state.clause_count;
    clause_entries made;
    made.entries = zoq::vec<clause_entry>::filled(clause_count, clause_entry{0, 0});
    clause_entry *entries = made.entries.data();
    const typename layout::slots::reader slots(state.slots);
    const auto *records = state.truth.data();
    for (std::uint64_t i = 0; i < clause_count; ++i) entries[i] = {records[i], slots.at(i).word};

    made.unsat = zoq::vec<clause_entry *>::filled(clause_count, nullptr);
    clause_entry **unsat = made.unsat.data();
    const auto *unsat_clauses = state.unsat_clauses.data();
    for (std::uint64_t position = 0; position < unsat_count; ++position) {
        clause_entry *entry = entries + unsat_clauses[position];
        entry->record = unsatisfied_entry_record(position);
        unsat[position] = entry;
    }

    const std::uint64_t occurrence_count = state.occurrences.size();
    made.occurrences = zoq::vec<clause_entry *>::filled(occurrence_count, nullptr);
    clause_entry **occurrences = made.occurrences.data();
    const auto *clauses = state.occurrences.data();
    for (std::uint64_t k = 0; k < occurrence_count; ++k) occurrences[k] = entries + clauses[k];
    return made;
}

// Writes the records and the unsatisfied list of the entries back into
// `state`, for `unsat_count` unsatisfied clauses.
template <typename layout>
[[gnu::noinline]] void restore_walk_state(walk::walk_state<layout> &state, const entry_pointers &at,
                                          std::uint64_t unsat_count) {
    using truth = typename layout::truth;
    const std::uint64_t clause_count = state.clause_count;
    const clause_entry *entries = at.entries;
    auto *records = state.truth.data();
    for (std::uint64_t i = 0; i < clause_count; ++i) {
        const std::uint64_t record = entries[i].record;
        records[i] =
            truth::true_literals(static_cast<typename truth::record>(record)) != 0
                ? static_cast<typename truth::record>(record)
                : truth::unsatisfied_at(static_cast<std::uint32_t>(unsatisfied_position(record)));
    }
    auto *unsat_clauses = state.unsat_clauses.data();
    for (std::uint64_t position = 0; position < unsat_count; ++position) {
        const auto clause = static_cast<std::uint64_t>(at.unsat[position] - entries);
        if (clause >= clause_count)
            zoq::raise_fault("the unsatisfied list names an address outside the clauses");
        unsat_clauses[position] = static_cast<typename layout::index_type>(clause);
    }
}

// Faults unless the entries hold `state`'s literals and the occurrence
// lists name the entries of the state's own lists: with restore_walk_state
// and the walk state's recount, a check of everything the entries keep.
template <typename layout>
void check_clause_entries(const walk::walk_state<layout> &state, const entry_pointers &at) {
    const typename layout::slots::reader slots(state.slots);
    for (std::uint64_t i = 0; i < state.clause_count; ++i)
        if (at.entries[i].literals != slots.at(i).word)
            zoq::raise_fault_format(std::source_location::current(),
                                    "entry check: clause %llu holds other literals",
                                    static_cast<unsigned long long>(i));
    const auto *clauses = state.occurrences.data();
    for (std::uint64_t k = 0; k < state.occurrences.size(); ++k)
        if (at.occurrences[k] != at.entries + clauses[k])
            zoq::raise_fault_format(std::source_location::current(),
                                    "entry check: occurrence %llu names another clause",
                                    static_cast<unsigned long long>(k));
}

}  // namespace zoq_algorithms::satisfiability::sat_probsat
