// The seeded hasher: four hash keys derived from a 32-byte seed.
//
// Each 8-byte slice of the seed, read big-endian, is mixed with a word of
// the fractional hexadecimal expansion of pi, so an all-zero seed still
// gives four unrelated, non-zero keys.  The keys depend on the seed only.
#pragma once

#include <cstdint>

namespace zoq_algorithms {

// The keys of a seeded hash state, in order.
struct seeded_hash_state {
    std::uint64_t k0;
    std::uint64_t k1;
    std::uint64_t k2;
    std::uint64_t k3;
};

seeded_hash_state seeded_hasher(const std::uint8_t (&seed)[32]);

}  // namespace zoq_algorithms
