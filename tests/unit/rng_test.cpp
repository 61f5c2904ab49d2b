// Known-answer and consistency tests of the random generators.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fault.h"
#include "rng/chacha12_rng.h"
#include "rng/xoshiro256pp.h"
#include "support/json_fixture.h"

namespace {

using zoq::rng::chacha12_rng;
using zoq::rng::xoshiro256pp;

// The file is parsed on the first call and kept for the whole run, so the references that the
// tests hold into the document stay valid while they loop over it.
const zoq::test::json_value &vectors() {
    static const zoq::test::json_value doc =
        zoq::test::load_json(zoq::test::data_path("vectors/rng.json"));
    return doc;
}

// The generator is taken by value, so drawing here leaves the caller's copy where it was. The
// pairing and peek tests rely on this: they record the expected words first and then replay the
// same generator from its start.
std::vector<std::uint32_t> first_words(chacha12_rng rng, int count) {
    std::vector<std::uint32_t> words;
    for (int i = 0; i < count; ++i) words.push_back(rng.next_u32());
    return words;
}

TEST(ChaCha12, SeedFromU64MatchesKnownWords) {
    for (const auto &item : vectors()["stdrng_seed_from_u64_u32"].items()) {
        // Seeds are hexadecimal strings, decoded only when the generator is built. The number of
        // words listed for a seed decides how many are drawn.
        const std::string &seed = item["seed"].as_string();
        SCOPED_TRACE("seed " + seed);
        std::vector<std::uint32_t> expected;
        for (const auto &word : item["words"].items())
            expected.push_back(static_cast<std::uint32_t>(word.as_u64()));
        EXPECT_EQ(first_words(chacha12_rng::seed_from_u64(zoq::test::hex_u64(seed)),
                              static_cast<int>(expected.size())),
                  expected);
    }
}

constexpr int batch = static_cast<int>(chacha12_rng::words_per_batch);

// One ChaCha12 block computed word by word, as the cipher's description
// gives it: the vectorised batches must agree with it in every lane.
std::vector<std::uint32_t> scalar_block(const std::uint32_t (&key)[8], std::uint64_t counter) {
    // The first four words are ChaCha's fixed constants. The initialiser zeroes the other twelve,
    // and because nothing below writes words 14 and 15, they stay zero in each block.
    std::uint32_t input[16] = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};
    for (int i = 0; i < 8; ++i) input[4 + i] = key[i];
    // The 64-bit block counter fills words 12 and 13, low half first, so consecutive blocks differ
    // in their input only by this counter.
    input[12] = static_cast<std::uint32_t>(counter);
    input[13] = static_cast<std::uint32_t>(counter >> 32);
    std::uint32_t x[16];
    std::memcpy(x, input, sizeof x);
    // The steps must run in this order, since each one reads what the step before it wrote.
    // Additions wrap modulo 2^32, which unsigned arithmetic guarantees.
    auto quarter = [&x](int a, int b, int c, int d) {
        x[a] += x[b];
        x[d] = std::rotl(x[d] ^ x[a], 16);
        x[c] += x[d];
        x[b] = std::rotl(x[b] ^ x[c], 12);
        x[a] += x[b];
        x[d] = std::rotl(x[d] ^ x[a], 8);
        x[c] += x[d];
        x[b] = std::rotl(x[b] ^ x[c], 7);
    };
    // Each pass is two rounds, first the four columns and then the four diagonals, so six passes
    // make the twelve rounds.
    for (int round = 0; round < 6; ++round) {
        quarter(0, 4, 8, 12), quarter(1, 5, 9, 13), quarter(2, 6, 10, 14), quarter(3, 7, 11, 15);
        quarter(0, 5, 10, 15), quarter(1, 6, 11, 12), quarter(2, 7, 8, 13), quarter(3, 4, 9, 14);
    }
    std::vector<std::uint32_t> words(16);
    // The input is added back to the mixed state. Without this addition the rounds could be run
    // backwards from the output to the key.
    for (int i = 0; i < 16; ++i) words[i] = x[i] + input[i];
    return words;
}

TEST(ChaCha12, BatchesMatchTheBlockFunctionInEveryLane) {
    std::uint8_t key_bytes[32];
    std::uint32_t key[8];
    // The bytes run 3, 10, 17 up to 220, all different, so two bytes or two words swapped while
    // loading the key would change the result.
    for (int i = 0; i < 32; ++i) key_bytes[i] = static_cast<std::uint8_t>(7 * i + 3);
    // Words are assembled low byte first: bytes 3, 10, 17, 24 give 0x18110a03. The top byte is
    // widened to unsigned before its shift, because a byte of 128 or more shifted by 24 as an int
    // would reach the sign bit.
    for (int i = 0; i < 8; ++i)
        key[i] = key_bytes[4 * i] | key_bytes[4 * i + 1] << 8 | key_bytes[4 * i + 2] << 16 |
                 static_cast<std::uint32_t>(key_bytes[4 * i + 3]) << 24;
    std::vector<std::uint32_t> expected;
    // Three batches check the step of the counter from one batch to the next as well as the lanes
    // inside a batch. Block b must appear at words 16b to 16b + 15, so the order of the lanes is
    // checked too.
    for (std::uint64_t block = 0; block < 3 * chacha12_rng::blocks_per_batch; ++block) {
        const std::vector<std::uint32_t> words = scalar_block(key, block);
        expected.insert(expected.end(), words.begin(), words.end());
    }
    EXPECT_EQ(first_words(chacha12_rng::from_seed(key_bytes), static_cast<int>(expected.size())),
              expected);
}

// 64-bit draws are the same stream read in pairs, low half first, also when
// a pair starts on the last word of a batch.
TEST(ChaCha12, U64DrawsPairWordsAcrossBatchBoundaries) {
    const chacha12_rng fresh = chacha12_rng::seed_from_u64(0x0123456789abcdefULL);
    // The extra word gives the pass at offset 1 its last pair, on words 4 * batch - 1 and 4 *
    // batch, so that the fourth batch end is crossed as well.
    const std::vector<std::uint32_t> words = first_words(fresh, 4 * batch + 1);

    for (int offset : {0, 1}) {
        SCOPED_TRACE("offset " + std::to_string(offset));
        chacha12_rng rng = fresh;
        for (int i = 0; i < offset; ++i) rng.next_u32();
        for (int at = offset; at + 1 < static_cast<int>(words.size()); at += 2) {
            const std::uint64_t expected = (std::uint64_t{words[at + 1]} << 32) | words[at];
            ASSERT_EQ(rng.next_u64(), expected) << "pair starting at word " << at;
        }
    }
}

// Keyed directly by the PCG32-expanded key, the generator yields the same
// stream as seed_from_u64: the key bytes are little-endian words, byte 0 first.
TEST(ChaCha12, FromSeedReadsKeyAsLittleEndianWords) {
    const std::uint64_t seed_number = 42;
    std::uint8_t key[32];
    std::uint64_t x = seed_number;
    for (int i = 0; i < 8; ++i) {
        // The state advances before its output is taken, so the first key word already comes from
        // the stepped state and not from the seed itself.
        x = x * 6364136223846793005ULL + 11634580027462260723ULL;
        const auto t = static_cast<std::uint32_t>(((x >> 18) ^ x) >> 27);
        // The top five bits of the state, 0 to 31, choose the rotation.
        const std::uint32_t word = std::rotr(t, static_cast<int>(x >> 59));
        // The low byte goes first: a word 0x11223344 is stored as 44 33 22 11.
        for (int b = 0; b < 4; ++b) key[4 * i + b] = static_cast<std::uint8_t>(word >> (8 * b));
    }
    EXPECT_EQ(first_words(chacha12_rng::from_seed(key), 80),
              first_words(chacha12_rng::seed_from_u64(seed_number), 80));
}

// The hint is the next 64-bit draw whenever both its words are already
// computed, that is unless the batch is used up (its first word is next) or
// the pair straddles its end (its last word is next); peeking never moves
// the stream.
TEST(ChaCha12, PeekHintIsNextU64WithinBatchAndConsumesNothing) {
    chacha12_rng rng = chacha12_rng::seed_from_u64(99);
    const std::vector<std::uint32_t> words = first_words(rng, 3 * batch + 2);
    for (std::uint32_t at = 0; at + 2 < words.size(); ++at) {
        const std::uint64_t hint = rng.peek_u64_hint();
        const std::uint32_t in_batch = at % batch;
        if (in_batch != 0 && in_batch != batch - 1) {
            const std::uint64_t next = (std::uint64_t{words[at + 1]} << 32) | words[at];
            ASSERT_EQ(hint, next) << "at word " << at;
        }
        // Checked between the peek and the draw, so a peek that took words would show here at
        // once.
        ASSERT_EQ(rng.words_consumed(), at);
        ASSERT_EQ(rng.next_u32(), words[at]) << "at word " << at;
    }
}

// Both generators start as copies and move in step. If a boolean took one word instead of two, the
// streams would part after the first draw.
TEST(ChaCha12, FairBoolIsTopBitClearOfOneU64Draw) {
    chacha12_rng bools = chacha12_rng::seed_from_u64(7);
    chacha12_rng draws = bools;
    for (int i = 0; i < 100; ++i) ASSERT_EQ(bools.fair_bool(), draws.next_u64() < (1ULL << 63));
    EXPECT_EQ(bools.words_consumed(), 200u);
}

TEST(ChaCha12, WordsConsumedCountsEveryWordTaken) {
    chacha12_rng rng = chacha12_rng::seed_from_u64(1);
    EXPECT_EQ(rng.words_consumed(), 0u);
    rng.next_u32();
    EXPECT_EQ(rng.words_consumed(), 1u);
    for (int i = 0; i < 31; ++i) rng.next_u64();  // the last pair straddles the batch end
    EXPECT_EQ(rng.words_consumed(), 63u);
    // This pair takes words 63 and 64, counted from 0, and must add exactly two to the count.
    rng.next_u64();
    EXPECT_EQ(rng.words_consumed(), 65u);
}

TEST(ChaCha12, BoundedDrawsMatchKnownAnswers) {
    for (const auto &item : vectors()["bounded_seed_from_u64_42"].items()) {
        const std::uint64_t width = item["width"].as_u64();
        const std::uint64_t range = item["range"].as_u64();
        SCOPED_TRACE("width " + std::to_string(width) + " range " + std::to_string(range));
        chacha12_rng rng = chacha12_rng::seed_from_u64(42);
        std::vector<std::uint64_t> expected, drawn;
        for (const auto &draw : item["draws"].items()) {
            expected.push_back(draw.as_u64());
            drawn.push_back(width == 64 ? rng.bounded_u64(range)
                                        : rng.bounded_u32(static_cast<std::uint32_t>(range)));
        }
        EXPECT_EQ(drawn, expected);
        // Equal values are not enough: a draw that read more or fewer words would shift whatever
        // is drawn after it.
        EXPECT_EQ(rng.words_consumed(), item["words_used"].as_u64());
    }
}

TEST(ChaCha12, BoundedDrawOverEmptyRangeFaults) {
    chacha12_rng rng = chacha12_rng::seed_from_u64(0);
    for (int width : {32, 64}) {
        try {
            if (width == 32)
                rng.bounded_u32(0);
            else
                rng.bounded_u64(0);
            ADD_FAILURE() << "width " << width << ": no fault";
        } catch (const zoq::fault &f) {
            EXPECT_STREQ(f.what(), "cannot sample empty range");
        }
    }
    // Both calls share this generator, so a count of zero means that neither took a word before it
    // faulted.
    EXPECT_EQ(rng.words_consumed(), 0u);
}

TEST(Xoshiro256pp, FromSeedMatchesKnownOutputs) {
    for (const auto &item : vectors()["xoshiro256pp_from_seed_u64"].items()) {
        const std::string &seed_hex = item["seed"].as_string();
        SCOPED_TRACE("seed " + seed_hex);
        const zoq::test::seed_bytes seed = zoq::test::hex_seed(seed_hex);
        xoshiro256pp rng = xoshiro256pp::from_seed(seed.bytes);
        for (const auto &output : item["outputs"].items())
            EXPECT_EQ(rng.next_u64(), zoq::test::hex_u64(output.as_string()));
    }
}

// Each call advances the state it is given by reference, so the four checks depend on their order.
TEST(SplitMix64, FirstOutputsFromZero) {
    // The all-zero Xoshiro seed relies on exactly these four words.
    std::uint64_t state = 0;
    EXPECT_EQ(zoq::rng::splitmix64_next(state), 0xe220a8397b1dcdafULL);
    EXPECT_EQ(zoq::rng::splitmix64_next(state), 0x6e789e6aa1b965f4ULL);
    EXPECT_EQ(zoq::rng::splitmix64_next(state), 0x06c45d188009454fULL);
    EXPECT_EQ(zoq::rng::splitmix64_next(state), 0xf88bb8a8724c81ecULL);
}

}  // namespace
