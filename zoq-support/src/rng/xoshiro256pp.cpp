/*
 * Loads a 32-byte seed into the generator's four state words, replacing an all-zero state with
 * splitmix64 outputs.
 */
#include "rng/xoshiro256pp.h"

namespace zoq::rng {

std::uint64_t splitmix64_next(std::uint64_t &state) {
    state += 0x9e3779b97f4a7c15ULL;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

xoshiro256pp xoshiro256pp::from_seed(const std::uint8_t (&seed)[32]) {
    xoshiro256pp rng;
    bool all_zero = true;
    for (int word = 0; word < 4; ++word) {
        std::uint64_t value = 0;
        // Going from byte 7 down to byte 0 reads little-endian on any host: bytes 1, 2 and six
        // zeros give 0x201.
        for (int byte = 7; byte >= 0; --byte) value = value << 8 | seed[8 * word + byte];
        rng.state_[word] = value;
        all_zero = all_zero && value == 0;
    }
    // The all-zero state is a fixed point of the update; it is never used.
    if (all_zero) {
        std::uint64_t splitmix_state = 0;
        for (std::uint64_t &word : rng.state_) word = splitmix64_next(splitmix_state);
    }
    return rng;
}

}  // namespace zoq::rng
