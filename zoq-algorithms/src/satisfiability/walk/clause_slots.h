// How the search holds the literals of each working clause.
//
// A step reads every literal of the clause it picks, and the pick is a
// random clause, so a clause should cost one memory access.  Two stores:
//
// - `inline_slots`: a clause of up to three literals, the common case, is
//   held in a 16-byte slot of its own; longer clauses stay in the flat
//   working store, which is released once it holds nothing that the slots
//   lack.  Serves every instance.
// - `packed_slots`: three 21-bit literal codes in one 64-bit word, for
//   instances whose clauses all have two or three literals and whose
//   variables fit 20 bits: half the memory, so twice the clauses per cache
//   line and per page.
//
// Both hand the search a `reader`, a few pointers it keeps in registers,
// whose `at(clause)` gives a view with `size()` and `literal(k)`.
#pragma once

#include <cstdint>
#include <utility>

#include "containers/vec.h"
#include "fault.h"
#include "satisfiability/walk/working_clauses.h"

namespace zoq_algorithms::satisfiability::walk {

// The literals of one working clause as a search step reads them.
struct clause_slot {
    static constexpr std::uint32_t inline_capacity = 3;
    literal_code literal[inline_capacity];
    // 2 or 3 when the literals are inline; 0 when the clause is longer and
    // lies in the flat store (a working clause has at least two literals).
    std::uint32_t inline_length;
};

template <typename index_t>
class inline_slots {
public:
    static constexpr bool at_most_three_literals = false;

    struct view {
        const literal_code *literals;
        std::uint32_t length;

        std::uint32_t size() const noexcept { return length; }
        literal_code literal(std::uint32_t k) const noexcept { return literals[k]; }
    };

    class reader {
    public:
        explicit reader(const inline_slots &store) noexcept
            : slots_(store.slots_.data()),
              long_literals_(store.long_clauses_.literals.data()),
              long_starts_(store.long_clauses_.starts.data()) {}

        view at(std::uint64_t clause) const noexcept {
            const clause_slot &slot = slots_[clause];
            if (slot.inline_length != 0) [[likely]]
                return {slot.literal, slot.inline_length};
            const literal_code *begin = long_literals_ + long_starts_[clause];
            const literal_code *end = long_literals_ + long_starts_[clause + 1];
            return {begin, static_cast<std::uint32_t>(end - begin)};
        }

        const void *address_of(std::uint64_t clause) const noexcept { return slots_ + clause; }

    private:
        const clause_slot *slots_;
        const literal_code *long_literals_;  // valid only when some slot refers to them
        const index_t *long_starts_;
    };

    // Moves short clauses into slots; keeps the flat store only when a
    // clause needs it.
    static inline_slots build(working_clauses<index_t> &&given) {
        working_clauses<index_t> clauses = std::move(given);
        const std::uint64_t clause_count = clauses.clause_count;
        inline_slots store;
        store.slots_ = zoq::vec<clause_slot>::filled(clause_count, clause_slot{});
        clause_slot *slots = store.slots_.data();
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
        if (any_long) store.long_clauses_ = std::move(clauses);
        return store;
    }

    view at(std::uint64_t clause) const noexcept { return reader(*this).at(clause); }

private:
    zoq::vec<clause_slot> slots_;  // per working clause
    // Empty unless some clause has more than three literals.
    working_clauses<index_t> long_clauses_;
};

class packed_slots {
public:
    // Every clause has two or three literals.
    static constexpr bool at_most_three_literals = true;
    static constexpr std::uint32_t code_bits = 21;
    static constexpr std::uint64_t variable_limit = std::uint64_t{1} << (code_bits - 1);

    // Codes in bits 0-20, 21-41 and 42-62; bit 63 set for a clause of two
    // literals, whose third field is 0.
    struct view {
        std::uint64_t word;

        std::uint32_t size() const noexcept { return 3 - static_cast<std::uint32_t>(word >> 63); }
        literal_code literal(std::uint32_t k) const noexcept {
            return static_cast<literal_code>(word >> (code_bits * k)) & code_mask;
        }
        // variable_of(literal(k)), in one shift and one mask.
        std::uint32_t variable(std::uint32_t k) const noexcept {
            return static_cast<std::uint32_t>(word >> (code_bits * k + 1)) & variable_mask;
        }
    };

    class reader {
    public:
        explicit reader(const packed_slots &store) noexcept : slots_(store.slots_.data()) {}
        view at(std::uint64_t clause) const noexcept { return {slots_[clause]}; }
        const void *address_of(std::uint64_t clause) const noexcept { return slots_ + clause; }

    private:
        const std::uint64_t *slots_;
    };

    // The clauses must have two or three literals and variables below
    // `variable_limit`; a clause that does not is a fault.  Clause i goes to
    // slot `placement[i]`, or to slot i without a placement; a placement
    // names each slot once.
    static packed_slots build(working_clauses<std::uint32_t> &&given,
                              const std::uint32_t *placement = nullptr) {
        const working_clauses<std::uint32_t> clauses = std::move(given);
        const std::uint64_t clause_count = clauses.clause_count;
        packed_slots store;
        store.slots_ = zoq::vec<std::uint64_t>::filled(clause_count, 0);
        std::uint64_t *slots = store.slots_.data();
        for (std::uint64_t i = 0; i < clause_count; ++i) {
            const literal_code *begin = clauses.begin_of(i), *end = clauses.end_of(i);
            const auto length = static_cast<std::uint64_t>(end - begin);
            if (length < 2 || length > 3) raise_unpackable();
            std::uint64_t word = length == 2 ? std::uint64_t{1} << 63 : 0;
            for (std::uint64_t k = 0; k < length; ++k) {
                if (variable_of(begin[k]) >= variable_limit) raise_unpackable();
                word |= static_cast<std::uint64_t>(begin[k]) << (code_bits * k);
            }
            slots[placement != nullptr ? placement[i] : i] = word;
        }
        return store;
    }

    view at(std::uint64_t clause) const noexcept { return reader(*this).at(clause); }

private:
    static constexpr literal_code code_mask = (literal_code{1} << code_bits) - 1;
    static constexpr std::uint32_t variable_mask = code_mask >> 1;

    [[noreturn]] static void raise_unpackable() {
        zoq::raise_fault("clause does not fit a packed slot");
    }

    zoq::vec<std::uint64_t> slots_;  // per working clause
};

}  // namespace zoq_algorithms::satisfiability::walk
