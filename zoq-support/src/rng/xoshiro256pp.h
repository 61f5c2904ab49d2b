// Xoshiro256++ with SplitMix64 seeding for the all-zero seed.
#pragma once

#include <bit>
#include <cstdint>

namespace zoq::rng {

// One SplitMix64 step: advances `state` and returns the next output.
std::uint64_t splitmix64_next(std::uint64_t &state);

class xoshiro256pp {
public:
    // State words are bytes 0-7, 8-15, 16-23, 24-31 (little-endian); an
    // all-zero seed is replaced by four SplitMix64 outputs from 0.
    static xoshiro256pp from_seed(const std::uint8_t (&seed)[32]);

    // Inline: the instance generator draws once per literal and per sign.
    std::uint64_t next_u64() {
        std::uint64_t *s = state_;
        const std::uint64_t result = std::rotl(s[0] + s[3], 23) + s[0];
        const std::uint64_t t = s[1] << 17;
        s[2] ^= s[0];
        s[3] ^= s[1];
        s[1] ^= s[2];
        s[0] ^= s[3];
        s[2] ^= t;
        s[3] = std::rotl(s[3], 45);
        return result;
    }

private:
    xoshiro256pp() = default;

    std::uint64_t state_[4] = {};
};

}  // namespace zoq::rng
