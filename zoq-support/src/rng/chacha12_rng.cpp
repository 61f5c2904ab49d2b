#include "rng/chacha12_rng.h"

#include <utility>

#include "fault.h"

namespace zoq::rng {
namespace {

constexpr std::uint32_t chacha_constants[4] = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};
constexpr int double_rounds = 6;

// The working state of several blocks side by side: lane b of word w is
// word w of block b.  Each step of the round function then does the same
// thing to all of them in one vector operation; the vector type is the
// compiler's generic one, so no intrinsics tie the code to a target.
//
// - x86_64: eight lanes where the target has 256-bit vectors (AVX2), four
//   otherwise (SSE2): wider than the registers would only split every
//   operation and spill the state.
// - aarch64, the metered product: sixteen lanes, a whole batch in one pass.
//   There fuel, not time, is what a solve runs out of, and it is charged per
//   operation: one operation on sixteen lanes costs what one on four does,
//   so the batch costs a quarter of the four-lane passes' operations.
#if defined(__aarch64__)
constexpr std::uint32_t lanes = 16;
#elif defined(__AVX2__)
constexpr std::uint32_t lanes = 8;
#else
constexpr std::uint32_t lanes = 4;
#endif
static_assert(chacha12_rng::blocks_per_batch % lanes == 0, "a batch is whole passes");
static_assert(lanes % 4 == 0, "blocks are stored four at a time");

using word_lanes = std::uint32_t __attribute__((vector_size(4 * lanes)));
using half_word_lanes = std::uint16_t __attribute__((vector_size(4 * lanes)));
using word_quad = std::uint32_t __attribute__((vector_size(16)));

template <int bits>
inline word_lanes rotate_left(word_lanes x) {
#if !defined(__aarch64__)
    if constexpr (bits == 16) {
        // Swapping the halves of every word is one shuffle (two on SSE2),
        // cheaper than two shifts and an OR.
        const auto halves = __builtin_bit_cast(half_word_lanes, x);
#if defined(__AVX2__)
        return __builtin_bit_cast(
            word_lanes, __builtin_shufflevector(halves, halves, 1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11,
                                                10, 13, 12, 15, 14));
#else
        return __builtin_bit_cast(word_lanes,
                                  __builtin_shufflevector(halves, halves, 1, 0, 3, 2, 5, 4, 7, 6));
#endif
    }
#endif
    // The compiler makes this one rotation.
    return (x << bits) | (x >> (32 - bits));
}

inline void quarter_round(word_lanes &a, word_lanes &b, word_lanes &c, word_lanes &d) {
    a += b;
    d = rotate_left<16>(d ^ a);
    c += d;
    b = rotate_left<12>(b ^ c);
    a += b;
    d = rotate_left<8>(d ^ a);
    c += d;
    b = rotate_left<7>(b ^ c);
}

// Stores words w .. w + 3 of four blocks in stream order: transposes the
// 4 x 4 square of (word, block) so that each vector holds one block's words.
inline void store_square(std::uint32_t *blocks, int w, word_quad x0, word_quad x1, word_quad x2,
                         word_quad x3) {
    const word_quad low01 = __builtin_shufflevector(x0, x1, 0, 4, 1, 5);
    const word_quad high01 = __builtin_shufflevector(x0, x1, 2, 6, 3, 7);
    const word_quad low23 = __builtin_shufflevector(x2, x3, 0, 4, 1, 5);
    const word_quad high23 = __builtin_shufflevector(x2, x3, 2, 6, 3, 7);
    const word_quad block[4] = {
        __builtin_shufflevector(low01, low23, 0, 1, 4, 5),
        __builtin_shufflevector(low01, low23, 2, 3, 6, 7),
        __builtin_shufflevector(high01, high23, 0, 1, 4, 5),
        __builtin_shufflevector(high01, high23, 2, 3, 6, 7),
    };
    for (std::uint32_t b = 0; b < 4; ++b)
        __builtin_memcpy(blocks + b * chacha12_rng::words_per_block + w, &block[b],
                         sizeof(word_quad));
}

// Lanes first .. first + 3 of a vector.
template <std::uint32_t first>
inline word_quad quad_of(word_lanes x) {
#if defined(__aarch64__) || defined(__AVX2__)
    return __builtin_shufflevector(x, x, first, first + 1, first + 2, first + 3);
#else
    return x;
#endif
}

// Stores blocks first .. first + 3 of the pass, each one word 0 first.
template <std::uint32_t first>
inline void store_four_blocks(const word_lanes (&x)[16], std::uint32_t *out) {
    for (int w = 0; w < 16; w += 4)
        store_square(out + first * chacha12_rng::words_per_block, w, quad_of<first>(x[w]),
                     quad_of<first>(x[w + 1]), quad_of<first>(x[w + 2]), quad_of<first>(x[w + 3]));
}

template <std::uint32_t... group>
inline void store_blocks(const word_lanes (&x)[16], std::uint32_t *out,
                         std::integer_sequence<std::uint32_t, group...>) {
    (store_four_blocks<4 * group>(x, out), ...);
}

// Computes blocks first_block .. first_block + lanes - 1 into `out`, one
// block after another.
void compute_blocks(const std::uint32_t (&key)[8], std::uint64_t first_block, std::uint32_t *out) {
    word_lanes input[16];
    for (int w = 0; w < 4; ++w) input[w] = word_lanes{} + chacha_constants[w];
    for (int w = 0; w < 8; ++w) input[4 + w] = word_lanes{} + key[w];
    for (std::uint32_t lane = 0; lane < lanes; ++lane) {
        const std::uint64_t counter = first_block + lane;
        input[12][lane] = static_cast<std::uint32_t>(counter);
        input[13][lane] = static_cast<std::uint32_t>(counter >> 32);
    }
    input[14] = word_lanes{};
    input[15] = word_lanes{};

    word_lanes x[16];
    for (int w = 0; w < 16; ++w) x[w] = input[w];
    // Fully unrolled, so that the state stays in registers as far as the
    // target has them.
#pragma clang loop unroll(full)
    for (int round = 0; round < double_rounds; ++round) {
        quarter_round(x[0], x[4], x[8], x[12]);
        quarter_round(x[1], x[5], x[9], x[13]);
        quarter_round(x[2], x[6], x[10], x[14]);
        quarter_round(x[3], x[7], x[11], x[15]);
        quarter_round(x[0], x[5], x[10], x[15]);
        quarter_round(x[1], x[6], x[11], x[12]);
        quarter_round(x[2], x[7], x[8], x[13]);
        quarter_round(x[3], x[4], x[9], x[14]);
    }
    for (int w = 0; w < 16; ++w) x[w] += input[w];

    // Back to stream order: block after block, each one word 0 first.
    store_blocks(x, out, std::make_integer_sequence<std::uint32_t, lanes / 4>{});
}

std::uint32_t load_le32(const std::uint8_t *bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// The PCG32 output function over a 64-bit LCG: one key word per step.
std::uint32_t pcg32_next(std::uint64_t &state) {
    constexpr std::uint64_t multiplier = 6364136223846793005ULL;
    constexpr std::uint64_t increment = 11634580027462260723ULL;
    state = state * multiplier + increment;
    const auto xorshifted = static_cast<std::uint32_t>(((state >> 18) ^ state) >> 27);
    const auto rotation = static_cast<int>(state >> 59);
    return std::rotr(xorshifted, rotation);
}

}  // namespace

chacha12_rng chacha12_rng::from_seed(const std::uint8_t (&key)[32]) {
    chacha12_rng rng;
    for (int i = 0; i < 8; ++i) rng.key_[i] = load_le32(key + 4 * i);
    return rng;
}

chacha12_rng chacha12_rng::seed_from_u64(std::uint64_t seed) {
    chacha12_rng rng;
    std::uint64_t state = seed;
    for (int i = 0; i < 8; ++i) rng.key_[i] = pcg32_next(state);
    return rng;
}

void chacha12_rng::refill() {
    for (std::uint32_t first = 0; first < blocks_per_batch; first += lanes)
        compute_blocks(key_, next_block_ + first, batch_ + first * words_per_block);
    next_block_ += blocks_per_batch;
    next_word_ = 0;
}

void chacha12_rng::raise_empty_range() { raise_fault("cannot sample empty range"); }

}  // namespace zoq::rng
