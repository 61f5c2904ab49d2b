// What the search keeps per clause: how many of its literals are true, and
// a payload that is the sum of its true variables, wrapping at the payload's
// width (naming the one true variable of a clause with exactly one true
// literal, and with one of two known, the other) or, while no literal is
// true and there is nothing to sum, the clause's position in the list of
// unsatisfied clauses.  A sum rather than an XOR: a literal turning true or
// false then changes the count and the payload in one addition of the packed
// record.
//
// A flip reads and writes the record of every clause the flipped variable
// occurs in, in random order, so records are small:
//
// - `split_truth`: the count and the payload as two indices; serves every
//   instance.
// - `packed_truth`: one 32-bit word, the count in the low two bits and the
//   payload above, for clauses of at most three literals whose variables
//   and unsatisfied positions fit 30 bits.  Adding a true literal is then
//   one addition on the word.
//
// Both give the same operations, all on values.
#pragma once

#include <cstdint>

namespace zoq_algorithms::satisfiability::walk {

template <typename index_t>
struct split_truth {
    struct record {
        index_t true_literals;
        index_t payload;
    };

    static index_t true_literals(record r) noexcept { return r.true_literals; }
    static index_t payload(record r) noexcept { return r.payload; }
    static record counted(index_t true_literals, index_t payload) noexcept {
        return {true_literals, payload};
    }
    // The literal of `variable` turns true, or false.
    static record with_true(record r, std::uint32_t variable) noexcept {
        return {static_cast<index_t>(r.true_literals + 1),
                static_cast<index_t>(r.payload + variable)};
    }
    static record with_false(record r, std::uint32_t variable) noexcept {
        return {static_cast<index_t>(r.true_literals - 1),
                static_cast<index_t>(r.payload - variable)};
    }
    static record unsatisfied_at(index_t position) noexcept { return {0, position}; }
};

struct packed_truth {
    using record = std::uint32_t;
    static constexpr std::uint64_t payload_limit = std::uint64_t{1} << 30;

    static std::uint32_t true_literals(record r) noexcept { return r & 3u; }
    static std::uint32_t payload(record r) noexcept { return r >> 2; }
    static record counted(std::uint32_t true_literals, std::uint32_t payload) noexcept {
        return payload << 2 | true_literals;
    }
    // The count stays within its two bits: it is at most 2 before a literal
    // turns true, and at least 1 before one turns false, so the step of the
    // count never carries into the payload, whose own carries leave the word.
    static record step(std::uint32_t variable) noexcept { return variable << 2 | 1u; }
    static record with_true(record r, std::uint32_t variable) noexcept {
        return r + step(variable);
    }
    static record with_false(record r, std::uint32_t variable) noexcept {
        return r - step(variable);
    }
    static record unsatisfied_at(std::uint32_t position) noexcept { return position << 2; }
};

}  // namespace zoq_algorithms::satisfiability::walk
