// The known answers of tests/data/vectors/solver.json, through the shipped
// shared object: the same reports, in the same order, whatever spare
// capacity the host's lists carry.
#include <gtest/gtest.h>

#include "e2e_support.h"
#include "library/text_forms.h"
#include "support/json_fixture.h"

namespace zoq_e2e {
namespace {

// Reads the recorded cases from JSON, then solves each formula twice under its recorded seed, once
// per spare capacity, and compares the reported assignments as text. Both runs are held to the
// same saves, so an answer that varied with spare capacity would fail.
struct vector_case {
    std::string name;
    zoq_host::cnf_formula formula;
    zoq_host::seed_bytes seed{};
    std::vector<std::string> saves;
};

std::vector<vector_case> load_cases() {
    const zoq::test::json_value document =
        zoq::test::load_json(zoq::test::data_path("vectors/solver.json"));
    std::vector<vector_case> cases;
    for (const zoq::test::json_value &item : document["cases"].items()) {
        vector_case c;
        c.name = item["name"].as_string();
        c.formula.num_variables = item["num_variables"].as_u64();
        for (const zoq::test::json_value &clause : item["clauses"].items()) {
            // A fresh list per clause, so an empty clause in the file still reaches add_clause, as
            // an empty list.
            std::vector<std::int32_t> literals;
            for (const zoq::test::json_value &literal : clause.items())
                literals.push_back(static_cast<std::int32_t>(literal.as_i64()));
            c.formula.add_clause(literals);
        }
        c.seed = zoq_host::parse_seed(item["seed"].as_string());
        for (const zoq::test::json_value &save : item["saves"].items())
            c.saves.push_back(save.as_string());
        cases.push_back(std::move(c));
    }
    return cases;
}

TEST(SolverVectors, ReportsMatchTheKnownAnswers) {
    const std::vector<vector_case> cases = load_cases();
    // With no cases the loops below would never run and the test would pass without solving
    // anything.
    ASSERT_FALSE(cases.empty());
    for (const vector_case &c : cases) {
        for (std::uint64_t spare : {0, 3}) {
            SCOPED_TRACE(c.name + ", spare capacity " + std::to_string(spare));
            zoq_host::solve_request request = request_for(c.formula, "{}");
            request.seed = c.seed;
            request.spare_capacity = spare;
            const zoq_host::solve_outcome outcome = zoq_host::solve_isolated(plugin_path, request);
            EXPECT_EQ(outcome.status, zoq_host::solve_status::ok) << outcome.error_message;
            std::vector<std::string> reported;
            for (const auto &save : outcome.saves)
                reported.push_back(zoq_host::assignment_text(save));
            // Whole-vector equality, so a missing, repeated or reordered report fails too.
            EXPECT_EQ(reported, c.saves);
            // Starts at 1 because report 0 may leave the formula unsatisfied; only its text is
            // checked, above. Three reports check indexes 1 and 2; none or one checks nothing
            // here.
            for (std::size_t i = 1; i < outcome.save_satisfies.size(); ++i)
                EXPECT_TRUE(outcome.save_satisfies[i]) << "report " << i;
            EXPECT_EQ(outcome.bytes_left_allocated, 0);
            EXPECT_TRUE(outcome.challenge_intact);
        }
    }
}

}  // namespace
}  // namespace zoq_e2e
