// The seeded hasher's keys for known seeds.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "seeded_hasher.h"
#include "support/json_fixture.h"

namespace {

TEST(SeededHasher, MatchesKnownKeys) {
    const auto doc = zoq::test::load_json(zoq::test::data_path("vectors/hasher.json"));
    // Without this check an empty case list would skip the loop and let the test pass having
    // compared nothing.
    ASSERT_GT(doc["cases"].size(), 0u);
    for (const auto &item : doc["cases"].items()) {
        SCOPED_TRACE("seed " + item["seed"].as_string());
        const zoq::test::seed_bytes seed = zoq::test::hex_seed(item["seed"].as_string());
        const zoq_algorithms::seeded_hash_state state = zoq_algorithms::seeded_hasher(seed.bytes);
        std::vector<std::uint64_t> expected;
        for (const auto &key : item["keys"].items())
            expected.push_back(zoq::test::hex_u64(key.as_string()));
        // Comparing whole vectors checks the number of keys as well as their order, so a case that
        // lists other than four keys fails too.
        EXPECT_EQ((std::vector<std::uint64_t>{state.k0, state.k1, state.k2, state.k3}), expected);
    }
}

// Byte 8k of the seed is the most significant byte of key k.
TEST(SeededHasher, ReadsEachSliceBigEndian) {
    for (int key = 0; key < 4; ++key) {
        std::uint8_t seed[32] = {};
        // Marking both ends of the slice tells the byte orders apart: read big-endian the two
        // bytes give 0x8000000000000001, read little-endian they would give 0x0100000000000080.
        seed[8 * key] = 0x80;
        seed[8 * key + 7] = 0x01;
        const zoq_algorithms::seeded_hash_state with = zoq_algorithms::seeded_hasher(seed);
        const zoq_algorithms::seeded_hash_state without =
            zoq_algorithms::seeded_hasher(zoq::test::seed_bytes{}.bytes);
        const std::uint64_t got[4] = {with.k0, with.k1, with.k2, with.k3};
        const std::uint64_t base[4] = {without.k0, without.k1, without.k2, without.k3};
        // The XOR with the zero seed's state cancels any constant XORed into a key, and the three
        // other keys must show no difference at all.
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(got[k] ^ base[k], k == key ? 0x8000000000000001ULL : 0u)
                << "seed slice " << key << ", key " << k;
    }
}

}  // namespace
