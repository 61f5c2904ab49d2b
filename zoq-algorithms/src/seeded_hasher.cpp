/*
 * Turns a 32-byte seed into four 64-bit keys by XORing each consecutive 8-byte slice with its own
 * constant, so distinct seeds give distinct key sets.
 */
#include "seeded_hasher.h"

namespace zoq_algorithms {
namespace {

// Words 4 to 7 of the hexadecimal digits of pi's fractional part.
constexpr std::uint64_t pi_words[4] = {
    0x452821E638D01377ULL,
    0xBE5466CF34E90C6CULL,
    0xC0AC29B7C97C50DDULL,
    0x3F84D5B5B5470917ULL,
};

std::uint64_t load_be64(const std::uint8_t *bytes) {
    std::uint64_t value = 0;
    // Shifting before each OR makes the result independent of host byte order: first bytes 01 02
    // give 0x0102 after two rounds.
    for (int i = 0; i < 8; ++i) value = value << 8 | bytes[i];
    return value;
}

}  // namespace

seeded_hash_state seeded_hasher(const std::uint8_t (&seed)[32]) {
    return seeded_hash_state{
        load_be64(seed + 0) ^ pi_words[0],
        load_be64(seed + 8) ^ pi_words[1],
        load_be64(seed + 16) ^ pi_words[2],
        load_be64(seed + 24) ^ pi_words[3],
    };
}

}  // namespace zoq_algorithms
