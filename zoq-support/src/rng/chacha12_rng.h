// ChaCha12 random generator: one stream of 32-bit keystream words.
//
// Block n (64-bit counter n in state words 12-13, nonce 0 in words 14-15)
// yields 16 words; the stream is block 0 word 0..15, block 1 word 0..15, ...
// Every draw takes words from the front of the stream, none skipped and none
// used twice; words are computed ahead in batches, which changes nothing.
#pragma once

#include <cstdint>

namespace zoq::rng {

class chacha12_rng {
public:
    // Keyed directly by 32 bytes (eight little-endian words, byte 0 first).
    static chacha12_rng from_seed(const std::uint8_t (&key)[32]);

    // Keyed by eight PCG32 outputs of a 64-bit seed number.
    static chacha12_rng seed_from_u64(std::uint64_t seed);

    std::uint32_t next_u32();

    // Two words: the first is the low half.
    std::uint64_t next_u64();

    // One 64-bit draw d; true exactly when d < 2^63.
    bool fair_bool();

    // Uniform index in [0, range): widening multiply with the conservative
    // rejection zone (range << leading_zeros(range)) - 1.  Range 0 faults
    // with "cannot sample empty range".
    std::uint64_t bounded_u64(std::uint64_t range);
    std::uint32_t bounded_u32(std::uint32_t range);

    // Words taken from the stream so far.
    std::uint64_t words_consumed() const;
};

}  // namespace zoq::rng
