/*
 * Derives a run's seed from a keystream restarted from the base seed on each call, so the result
 * depends on the two arguments alone and seeds can be computed in any order.
 */
#include "run_seeds.h"

#include "rng/chacha12_rng.h"

namespace zoq_evaluation {
namespace {

constexpr std::uint64_t golden_step = 0x9e3779b97f4a7c15ULL;

std::uint64_t splitmix64_mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

}  // namespace

zoq_host::seed_bytes run_seed(const zoq_host::seed_bytes &base_seed, std::uint64_t run) {
    const std::uint8_t(&key)[32] = *reinterpret_cast<const std::uint8_t(*)[32]>(base_seed.data());
    zoq::rng::chacha12_rng stream = zoq::rng::chacha12_rng::from_seed(key);
    zoq_host::seed_bytes seed{};
    for (std::size_t word = 0; word < 4; ++word) {
        // next_u64 joins two keystream words, the first as the low half:
        // keystream bytes 8j..8j+7 read little-endian.
        const std::uint64_t value = splitmix64_mix(stream.next_u64() + (run + 1) * golden_step);
        // Shifting fixes the byte order whatever the host's: a value of 0x0102 stores 0x02 first,
        // then 0x01, then six zeros.
        for (std::size_t byte = 0; byte < 8; ++byte)
            seed[word * 8 + byte] = static_cast<std::uint8_t>(value >> (8 * byte));
    }
    return seed;
}

}  // namespace zoq_evaluation
