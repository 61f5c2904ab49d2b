// The sat_varnel solver against a plain model of the same algorithm
// (support/sat_varnel_model.h).
//
// The model reproduces the known answers, and then serves as the oracle for
// inputs those answers do not cover: long clauses, repeated and
// complementary literals, units, many seeds.  Any difference in a report or in the flip count shows that one of
// the solver's shortcuts (flat stores, kept break counts, inline clause
// slots, in-place simplification) changed the algorithm.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/json_fixture.h"
#include "support/sat_varnel_model.h"
#include "unit/sat_varnel_fixture.h"

namespace {

using namespace sat_varnel_fixture;
using sat_varnel_model::model_result;

model_result model_solve(const instance &challenge) {
    return sat_varnel_model::model_solve(challenge.num_variables, challenge.clauses,
                                         challenge.seed);
}

void expect_same_as_model(instance &challenge) {
    const model_result expected = model_solve(challenge);
    const run_result actual = run_solver(challenge);
    sat_varnel_fixture::expect_same_as_model(expected, actual);
}

TEST(SatVarnelModel, ReproducesTheKnownAnswers) {
    const auto doc = zoq::test::load_json(zoq::test::data_path("vectors/solver.json"));
    for (const auto &item : doc["cases"].items()) {
        SCOPED_TRACE(item["name"].as_string());
        const instance challenge = from_vector(item);
        std::vector<std::string> saves;
        for (const auto &save : item["saves"].items()) saves.push_back(save.as_string());
        const model_result result = model_solve(challenge);
        EXPECT_EQ(result.saves, saves);
        EXPECT_EQ(result.flips, item["flips"].as_u64());
        EXPECT_EQ(result.end, item["end"].as_string());
    }
}

// Generated instances around the threshold, solved and exhausted alike.
TEST(SatVarnelModel, AgreesOnGeneratedInstances) {
    for (std::uint8_t seed = 0; seed < 30; ++seed) {
        const std::uint64_t n = 10 + 3 * seed;
        const std::uint32_t ratio = 3600 + 40 * seed;
        SCOPED_TRACE("seed " + std::to_string(seed) + ", ratio " + std::to_string(ratio));
        instance challenge = generated_instance(seed, n, ratio);
        expect_same_as_model(challenge);
    }
}

// Long clauses, and clauses that simplification rewrites: repeats,
// complements, units, literals of forced variables.
TEST(SatVarnelModel, AgreesOnLongAndRedundantClauses) {
    for (std::uint8_t seed = 0; seed < 30; ++seed) {
        const std::uint64_t n = 24 + 2 * seed;
        SCOPED_TRACE("seed " + std::to_string(seed));
        instance challenge = generated_instance(seed, n, 3900 + 20 * seed);
        add_long_clauses(challenge, static_cast<int>(n / 3));
        const auto v = [&](int k) { return static_cast<std::int32_t>((seed * 5 + k) % n) + 1; };
        challenge.clauses.push_back({v(0), v(0), v(1), -v(2), v(1)});
        challenge.clauses.push_back({v(3), -v(4), v(3), v(5), v(6), -v(4)});
        challenge.clauses.push_back({v(7), -v(7), v(8)});
        if (seed % 3 == 0) challenge.clauses.push_back({-v(9)});
        if (seed % 3 == 1) challenge.clauses.push_back({v(10), v(10)});
        expect_same_as_model(challenge);
    }
}

TEST(SatVarnelModel, AgreesOnFaultsAndConflicts) {
    const std::vector<std::pair<std::uint64_t, clause_list>> cases = {
        {3, {{1, 2}, {2, 4}}},     {3, {{1, -1, 0}, {2, 3}}},          {3, {{1, 2}, {}, {0}}},
        {2, {{1}, {2}, {-1, -2}}}, {4, {{1, 2, 3}, {-1}, {-2}, {-3}}},
    };
    for (const auto &[n, clauses] : cases) {
        instance challenge;
        challenge.num_variables = n;
        challenge.clauses = clauses;
        expect_same_as_model(challenge);
    }
}

}  // namespace
