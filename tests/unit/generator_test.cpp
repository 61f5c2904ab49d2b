// The instance generator: known instances, faults and its draw discipline.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fault.h"
#include "satisfiability/records.h"
#include "support/json_fixture.h"

namespace {

using zoq_challenges::satisfiability::Challenge;
using zoq_challenges::satisfiability::Track;
using clause_table = std::vector<std::vector<std::int32_t>>;

// Copies the instance's clauses into nested vectors, the same shape the JSON overload below
// builds, so the two sides can be compared with == whatever types they came from.
clause_table clauses_of(const Challenge &challenge) {
    clause_table table;
    for (const auto &clause : challenge.clauses) table.emplace_back(clause.begin(), clause.end());
    return table;
}

// Keeps the length of each inner list as it stands in the JSON, so a clause with too few or too
// many literals shows up as an inequality. Literals are narrowed to 32 bits, the width the
// generator's side uses.
clause_table clauses_of(const zoq::test::json_value &list) {
    clause_table table;
    for (const auto &clause : list.items()) {
        std::vector<std::int32_t> literals;
        for (const auto &literal : clause.items())
            literals.push_back(static_cast<std::int32_t>(literal.as_i64()));
        table.push_back(literals);
    }
    return table;
}

// The ratio counts clauses per thousand variables: 100 variables at 4255 give 425 clauses.
Challenge generate(const zoq::test::seed_bytes &seed, std::uint64_t num_variables,
                   std::uint32_t ratio) {
    return Challenge::generate_instance(seed.bytes, Track{num_variables, ratio});
}

// The message of the fault that generating raises, or "" if it succeeds.
std::string fault_message(std::uint64_t num_variables, std::uint32_t ratio) {
    // Only zoq::fault is turned into a message. Another exception type leaves the function and
    // fails the test that called it.
    try {
        generate(zoq::test::seed_bytes{}, num_variables, ratio);
    } catch (const zoq::fault &f) {
        return f.what();
    }
    // A caller that searches this for a non-empty fragment finds nothing, so an unexpected success
    // fails its check.
    return "";
}

// Fragments to look for inside a message, not whole messages, so the text around them may vary.
constexpr const char *range_fault = "lower bound 1 is not below the upper bound";
constexpr const char *shape_fault = "overflows the signed size type";

TEST(GenerateInstance, MatchesKnownInstances) {
    const auto doc = zoq::test::load_json(zoq::test::data_path("vectors/generator.json"));
    for (const auto &item : doc["cases"].items()) {
        const std::uint64_t num_variables = item["num_variables"].as_u64();
        const auto ratio = static_cast<std::uint32_t>(item["clause_ratio_permille"].as_u64());
        const zoq::test::seed_bytes seed = zoq::test::hex_seed(item["seed"].as_string());
        SCOPED_TRACE(item["seed"].as_string() + " n=" + std::to_string(num_variables) +
                     " ratio=" + std::to_string(ratio));

        // A case that must fail carries no clauses to compare, so it ends here. The fault is
        // provoked with a default seed rather than the case's own, as the range check depends on
        // the track.
        if (item.contains("fault")) {
            ASSERT_EQ(item["fault"].as_string(), "range");
            EXPECT_NE(fault_message(num_variables, ratio).find(range_fault), std::string::npos);
            continue;
        }

        const Challenge challenge = generate(seed, num_variables, ratio);
        EXPECT_EQ(challenge.num_variables, num_variables);
        EXPECT_EQ(0, std::memcmp(challenge.seed, seed.bytes, 32));
        const clause_table clauses = clauses_of(challenge);
        // This has to be an ASSERT: the iterator arithmetic below relies on the table having the
        // listed number of clauses, and going on with a shorter one could step outside it.
        ASSERT_EQ(clauses.size(), item["num_clauses"].as_u64());
        for (const auto &clause : clauses) ASSERT_EQ(clause.size(), 3u);

        if (item.contains("clauses")) {
            EXPECT_EQ(clauses, clauses_of(item["clauses"]));
        } else {
            // A case without the full list gives only both ends of it. The slices take their
            // lengths from the expected lists, so the vectors may list as many clauses at each end
            // as they like, up to num_clauses.
            const clause_table first = clauses_of(item["first_clauses"]);
            const clause_table last = clauses_of(item["last_clauses"]);
            EXPECT_EQ(clause_table(clauses.begin(), clauses.begin() + first.size()), first);
            EXPECT_EQ(clause_table(clauses.end() - last.size(), clauses.end()), last);
        }
    }
}

struct fault_case {
    std::uint64_t num_variables;
    std::uint32_t ratio;
    const char *message_part;
};

TEST(GenerateInstance, FaultsOnBadTracks) {
    // The + 5 in the last three rows leaves the low 32 bits at 5, a valid bound. Without it those
    // bits would be 0 and the range fault would come first, hiding the size fault the row is
    // about.
    const fault_case cases[] = {
        {0, 4000, range_fault},                 // no variables
        {0, 0, range_fault},                    // checked before the clause count
        {(1ULL << 31) - 1, 4000, range_fault},  // the bound 2^31 wraps
        {1ULL << 31, 4000, range_fault},        // low 32 bits negative as signed
        {0xFFFFFFFFULL, 4000, range_fault},     // -1: the bound wraps to 0
        {1ULL << 32, 4000, range_fault},        // only the low 32 bits count
        {(1ULL << 62) + 5, 1000, shape_fault},  // 3 * 2^62 cells
        {(1ULL << 63) + 5, 3000, shape_fault},  // clause count saturates
        {(1ULL << 61) + 5, 1000,
         "capacity overflow"},  // 3 * 2^61 cells fit, 12 * 2^61 bytes do not
    };
    for (const fault_case &c : cases) {
        SCOPED_TRACE("n=" + std::to_string(c.num_variables) + " ratio=" + std::to_string(c.ratio));
        const std::string message = fault_message(c.num_variables, c.ratio);
        EXPECT_NE(message.find(c.message_part), std::string::npos)
            << "fault: \"" << message << "\"";
    }
}

// The count is variables times ratio divided by 1000, with the fraction dropped: 100 * 4255 / 1000
// is 425.5 and gives 425, while 3 * 300 / 1000 is 0.9 and gives an empty instance without a fault.
TEST(GenerateInstance, ClauseCountRoundsDown) {
    const struct {
        std::uint64_t num_variables;
        std::uint32_t ratio;
        std::uint64_t clauses;
    } cases[] = {{100, 4255, 425}, {1000, 4255, 4255}, {3, 300, 0}, {1, 999, 0}, {1, 1000, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE("n=" + std::to_string(c.num_variables) + " ratio=" + std::to_string(c.ratio));
        EXPECT_EQ(generate(zoq::test::seed_bytes{}, c.num_variables, c.ratio).clauses.size(),
                  c.clauses);
    }
}

TEST(GenerateInstance, ZeroRatioGivesEmptyListWithAlignedAddress) {
    const Challenge challenge = generate(zoq::test::seed_bytes{}, 50, 0);
    const zoq_challenge *abi = challenge.as_abi();
    EXPECT_EQ(abi->clauses.length, 0u);
    // The empty list's pointer is the alignment itself taken as an address: not null and correctly
    // aligned, but with no element behind it. Code on either side must go by the length before
    // reading through it.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(abi->clauses.data), alignof(zoq_list));
}

TEST(GenerateInstance, OneVariableGivesOnlyItsTwoLiterals) {
    // 1 variable at 50000 gives 50 clauses, so 150 literals. The seed is fixed, which makes the
    // check for both signs below repeatable rather than a matter of luck.
    const Challenge challenge = generate(zoq::test::hex_seed(std::string(64, 'a')), 1, 50000);
    ASSERT_EQ(challenge.clauses.size(), 50u);
    bool saw_positive = false, saw_negative = false;
    for (const auto &clause : clauses_of(challenge))
        for (std::int32_t literal : clause) {
            ASSERT_TRUE(literal == 1 || literal == -1) << literal;
            (literal > 0 ? saw_positive : saw_negative) = true;
        }
    EXPECT_TRUE(saw_positive && saw_negative);
}

// Above 2^32 only the low 32 bits bound the variables, while the clause count
// and the stored count use the full value.  All variable draws come before
// the signs, so the variables match those of a 5-variable instance.
TEST(GenerateInstance, HugeCountDrawsVariablesFromLowBitsOnly) {
    const zoq::test::seed_bytes seed = zoq::test::hex_seed(std::string(64, '7'));
    const std::uint64_t num_variables = (1ULL << 32) + 5;
    // A ratio of 1 keeps the instance affordable: 4294967301 / 1000 is still 4294967 clauses.
    const Challenge huge = generate(seed, num_variables, 1);
    EXPECT_EQ(huge.num_variables, num_variables);
    ASSERT_EQ(huge.clauses.size(), num_variables / 1000);

    for (const auto &clause : huge.clauses)
        for (std::int32_t literal : clause)
            ASSERT_TRUE(literal != 0 && std::abs(literal) <= 5) << literal;

    // 5 * 100000 / 1000 gives 500 clauses. They are compared with the first 500 of the huge
    // instance by absolute value only: the signs are drawn after a different number of variable
    // draws in each, so they need not agree.
    const Challenge small = generate(seed, 5, 100000);
    ASSERT_EQ(small.clauses.size(), 500u);
    for (std::uint64_t i = 0; i < small.clauses.size(); ++i)
        for (std::uint64_t j = 0; j < 3; ++j)
            ASSERT_EQ(std::abs(huge.clauses[i][j]), std::abs(small.clauses[i][j])) << i << "," << j;
}

TEST(GenerateInstance, IsAFunctionOfSeedAndTrack) {
    zoq::test::seed_bytes seed =
        zoq::test::hex_seed("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    const clause_table first = clauses_of(generate(seed, 200, 4250));
    EXPECT_EQ(clauses_of(generate(seed, 200, 4250)), first);

    // Flips the lowest bit of one seed byte at a time, at the start, inside and at the end of the
    // 32 bytes. A generator that ignored one of these bytes would repeat the first table. The size
    // must stay at 850 clauses, as it follows from the track alone.
    for (int byte : {0, 8, 31}) {
        zoq::test::seed_bytes changed = seed;
        changed.bytes[byte] ^= 1;
        const clause_table other = clauses_of(generate(changed, 200, 4250));
        ASSERT_EQ(other.size(), first.size());
        EXPECT_NE(other, first) << "seed byte " << byte;
    }
}

}  // namespace
