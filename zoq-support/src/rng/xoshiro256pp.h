// Xoshiro256++ with SplitMix64 seeding for the all-zero seed.
#pragma once

#include <cstdint>

namespace zoq::rng {

// One SplitMix64 step: advances `state` and returns the next output.
std::uint64_t splitmix64_next(std::uint64_t &state);

class xoshiro256pp {
public:
    // State words are bytes 0-7, 8-15, 16-23, 24-31 (little-endian); an
    // all-zero seed is replaced by four SplitMix64 outputs from 0.
    static xoshiro256pp from_seed(const std::uint8_t (&seed)[32]);

    std::uint64_t next_u64();
};

}  // namespace zoq::rng
