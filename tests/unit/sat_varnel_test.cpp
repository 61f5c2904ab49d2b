// The sat_varnel solver: known answers, simplification and fault edges,
// reporting through the save-solution callable, and the search bookkeeping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <stdio_ext.h>
#include <unistd.h>

#include "fault.h"
#include "library/host_allocator.h"
#include "rng/chacha12_rng.h"
#include "satisfiability/records.h"
#include "satisfiability/sat_varnel/local_search.h"
#include "satisfiability/sat_varnel/mod.h"
#include "satisfiability/sat_varnel/solver.h"
#include "satisfiability/walk/walk_check.h"
#include "support/json_fixture.h"
#include "unit/sat_varnel_fixture.h"
#include "zoq/plugin_abi.h"

namespace {

using namespace sat_varnel_fixture;

// ---------------------------------------------------------------------------
// Known answers

const zoq::test::json_value &solver_vectors() {
    // Loaded on the first call and kept for the rest of the process, so the tests can hold
    // references to its cases without a copy. Tests below pick cases by index, so the order of the
    // cases in the JSON file matters as well as their content.
    static const zoq::test::json_value doc =
        zoq::test::load_json(zoq::test::data_path("vectors/solver.json"));
    return doc;
}

// A fault ends the whole test, because ASSERT returns from it. A mismatch in the reports, flips or
// end is only an EXPECT, so one run shows which of the remaining cases differ too.
TEST(SatVarnel, MatchesKnownAnswers) {
    for (const auto &item : solver_vectors()["cases"].items()) {
        SCOPED_TRACE(item["name"].as_string());
        instance challenge = from_vector(item);
        const run_result result = run_solver(challenge);
        ASSERT_FALSE(result.faulted) << result.fault_message;
        std::vector<std::string> expected_saves;
        for (const auto &save : item["saves"].items()) expected_saves.push_back(save.as_string());
        EXPECT_EQ(result.saves, expected_saves);
        EXPECT_EQ(result.outcome.flips, item["flips"].as_u64());
        EXPECT_STREQ(end_name(result.outcome.end), item["end"].as_string().c_str());
    }
}

// Goes in through solve_challenge, with the host and the table passed as pointers, and compares
// its reports with a separate run_solver pass over the same challenge. The count of two stands for
// the all-false report and the solution, so the case at this index has to be one that gets solved.
TEST(SatVarnel, SolveChallengeReportsLikeSolveAndReturnsNull) {
    const auto &item = solver_vectors()["cases"][std::size_t{8}];  // solved after a search
    instance challenge = from_vector(item);
    recorder host;
    const zoq_save_solution_table table = host.table();
    EXPECT_EQ(sat_varnel::solve_challenge(&challenge.abi(), &host, &table, nullptr), nullptr);
    EXPECT_EQ(host.saves, run_solver(challenge).saves);
    EXPECT_EQ(host.saves.size(), 2u);
}

using general_narrow = walk::general_layout<std::uint32_t>;
using general_wide = walk::general_layout<std::uint64_t>;
using walk::compact_byte_count_layout;
using walk::compact_layout;

// Bypasses the choice of layout by input shape, so the caller answers for the layout taking this
// input. The input is measured anew on each call, so clauses added to the challenge beforehand are
// counted.
template <typename layout>
walk::search_start<layout> set_up_in(instance &challenge) {
    return walk::set_up<layout>(challenge.abi(), walk::measure_input(challenge.abi()));
}

// Runs one chosen layout from set-up to the end. The result holds only the reports that
// solve_after_initial_save makes itself. Nothing is caught here: a fault leaves through the
// calling test instead of setting the faulted field as run_solver's callers expect.
template <typename layout>
run_result run_in_layout(instance &challenge) {
    recorder host;
    const zoq_save_solution_table table = host.table();
    run_result result;
    result.outcome = sat_varnel::solve_after_initial_save<layout>(
        challenge.abi(), walk::measure_input(challenge.abi()), &host, table);
    result.saves = host.saves;
    return result;
}

// Every layout runs the same algorithm.  The wide one serves instances with
// 2^32 or more clauses or literals, too large to build here.  Some of the
// instances mix in two-literal clauses, which the compact layout marks
// apart from three-literal ones.
TEST(SatVarnel, EveryLayoutGivesTheSameSolve) {
    for (std::uint64_t seed = 0; seed < 8; ++seed) {
        instance challenge =
            generated_instance(static_cast<std::uint8_t>(seed), 40 + 10 * seed, 4000);
        // Odd seeds give 50, 70, 90 and 110 variables. With n = 50 the added pairs start {1, -4},
        // {6, -15}, {11, -26}. The two variables of a pair differ by 6c + 3 modulo n, which is odd
        // while n is even, so a pair cannot name one variable twice and be simplified away.
        if (seed % 2 == 1) {
            const auto n = static_cast<std::int32_t>(challenge.num_variables);
            for (std::int32_t c = 0; c < n / 3; ++c)
                challenge.clauses.push_back({(c * 5) % n + 1, -((c * 11 + 3) % n + 1)});
        }
        SCOPED_TRACE("seed " + std::to_string(seed));
        ASSERT_TRUE(compact_layout::fits(walk::measure_input(challenge.abi())));
        const run_result compact = run_in_layout<compact_layout>(challenge);
        // Comparing the other three layouts with the compact one is enough to show that the four
        // agree with each other.
        for (const run_result &other :
             {run_in_layout<compact_byte_count_layout>(challenge),
              run_in_layout<general_narrow>(challenge), run_in_layout<general_wide>(challenge)}) {
            EXPECT_EQ(compact.outcome.end, other.outcome.end);
            EXPECT_EQ(compact.outcome.flips, other.outcome.flips);
            EXPECT_EQ(compact.saves, other.saves);
        }
    }
}

// The compact layout packs literal codes of the largest variables it takes
// into the top bits of a slot; a solve over them agrees with the general
// layout.
TEST(SatVarnel, CompactLayoutTakesVariablesUpToItsLimit) {
    // Each clause holds a negative literal, so the all-false assignment satisfies them and a
    // solved end can be demanded. The clauses stay close to the top variable, and variable 1 is
    // mixed in so that small and large codes share a clause. The fixed seed makes the flip count
    // repeatable.
    instance challenge;
    challenge.num_variables = std::uint64_t{1} << 20;
    const std::int32_t top = 1 << 20;  // the largest variable, 1-based
    challenge.clauses = {{top, top - 1, -(top - 2)},
                         {-top, top - 3},
                         {-(top - 1), -top, 1},
                         {top - 3, -1, top - 2},
                         {-(top - 3), top - 1}};
    challenge.seed[0] = 5;
    ASSERT_TRUE(compact_layout::fits(walk::measure_input(challenge.abi())));
    const run_result compact = run_in_layout<compact_layout>(challenge);
    const run_result general = run_in_layout<general_narrow>(challenge);
    EXPECT_EQ(compact.outcome.end, search_end::solved);
    EXPECT_EQ(compact.outcome.flips, general.outcome.flips);
    EXPECT_EQ(compact.saves, general.saves);
}

TEST(SatVarnel, CompactLayoutTakesOnlyShortClausesOverFewVariables) {
    struct shape {
        const char *name;
        std::uint64_t num_variables;
        clause_list clauses;
        bool compact;
    };
    // The shape is judged on the clauses as given, before simplification. {1, 1, 2, 3} would
    // shrink to three literals but is still refused, because its raw length is four. The variable
    // limit is inclusive: 2^20 fits and 2^20 + 1 does not.
    const std::vector<shape> shapes = {
        {"three-literal clauses", 5, {{1, 2, 3}, {-4, 5, 1}}, true},
        {"units, pairs and empty clauses", 5, {{1}, {2, 3}, {}}, true},
        {"a clause of four literals", 5, {{1, 2, 3}, {1, 2, 3, 4}}, false},
        {"four literals that simplify to three", 5, {{1, 1, 2, 3}}, false},
        {"2^20 variables", std::uint64_t{1} << 20, {{1, 2, 3}}, true},
        {"2^20 + 1 variables", (std::uint64_t{1} << 20) + 1, {{1, 2, 3}}, false},
    };
    for (auto &s : shapes) {
        SCOPED_TRACE(s.name);
        instance challenge;
        challenge.num_variables = s.num_variables;
        challenge.clauses = s.clauses;
        EXPECT_EQ(compact_layout::fits(walk::measure_input(challenge.abi())), s.compact);
    }
}

// Where the input is measured for one-byte break counts (from
// occurrence_count_min_variables up), the most clauses naming one literal,
// counted up to just past what a byte holds; literals out of range are left
// for simplification to reject.
TEST(SatVarnel, InputShapeCountsTheMostOccurrencesOfALiteral) {
    // The smallest variable count at which occurrences are counted, so the case with n - 1
    // variables falls just outside. It also has to fit in a signed 32-bit literal, since top and
    // top + 1 are used as literals below.
    constexpr std::uint64_t n = walk::occurrence_count_min_variables;
    constexpr auto top = static_cast<std::int32_t>(n);
    constexpr std::uint64_t not_counted = walk::occurrences_not_counted;
    struct count_case {
        const char *name;
        std::uint64_t num_variables;
        clause_list clauses;
        std::uint64_t most;  // when counted
    };
    const auto repeated = [](std::int32_t times, std::vector<std::int32_t> clause) {
        return clause_list(static_cast<std::size_t>(times), clause);
    };
    // Counts are per literal, not per variable: in {1, 2}, {-1, 2}, {-1, -2} both variables occur
    // three times, but no single literal more than twice. A repeat inside one clause counts each
    // time, so {1, 1, 2} gives 2. In the out-of-range case literal 1 occurs in three clauses,
    // which gives 3 whatever stands beside it.
    const std::vector<count_case> cases = {
        {"no clauses", n, {}, 0},
        {"each literal once", n, {{1, 2, top}, {-1, -2, -top}}, 1},
        {"polarities apart", n, {{1, 2}, {-1, 2}, {-1, -2}}, 2},
        {"a repeat within a clause", n, {{1, 1, 2}}, 2},
        {"a literal in 255 clauses", n, repeated(255, {1, -2, 3}), 255},
        {"a literal in 256 clauses", n, repeated(256, {-2, 1}), 256},
        {"out of range and zero literals", n, {{0, top + 1, 1}, {-(top + 1), 0, 1}, {1, 2}}, 3},
        {"a clause of four: not counted", n, {{1, 2, 3, 4}}, not_counted},
        {"fewer variables: not counted", n - 1, {{1, 2}}, not_counted},
        {"2^20 + 1 variables: not counted", (std::uint64_t{1} << 20) + 1, {{1, 2}}, not_counted},
    };
    for (const count_case &c : cases) {
        SCOPED_TRACE(c.name);
        instance challenge;
        challenge.num_variables = c.num_variables;
        challenge.clauses = c.clauses;
        // walk::counts_occurrences decides whether counting takes place at all. Where it is false,
        // each case expects the not-counted marker, including those that list a number.
        EXPECT_EQ(walk::measure_input(challenge.abi()).most_occurrences,
                  walk::counts_occurrences ? c.most : not_counted);
    }
}

// A solve takes the first layout of the list that fits the input's shape;
// the shapes here are too large to build, so they are given as measured.
TEST(SatVarnel, LayoutChoiceFollowsTheInputShape) {
    // The narrow layout stops one short of this value for variables, clauses and literals. The
    // cases move one count at a time: with 2^32 - 1 clauses the literals stay at 2^32 - 2, so the
    // clause count alone forces the wide layout. With 2^30 clauses the literals come to
    // 3221225472, still below the bound, so that case falls to narrow and not to wide.
    constexpr std::uint64_t u32_max = 0xffffffffu;
    struct choice {
        const char *name;
        // variables, clauses, literals, longest clause, most occurrences
        walk::input_shape shape;
        const char *layout;
    };
    // Each pair sits on the two sides of a limit where the choice changes.
    const std::vector<choice> choices = {
        {"a literal in 255 clauses", {10'000, 42'000, 126'000, 3, 255}, "byte counts"},
        {"a literal in 256 clauses", {10'000, 42'000, 126'000, 3, 256}, "compact"},
        // The fuel-bound path does not count occurrences.
        {"occurrences not counted", {10'000, 42'000, 126'000, 3}, "compact"},
        {"2^20 variables", {1u << 20, 10, 30, 3, 2}, "byte counts"},
        {"2^20 + 1 variables", {(1u << 20) + 1, 10, 30, 3, 2}, "narrow"},
        {"a clause of four", {100, 10, 31, 4, 2}, "narrow"},
        {"2^30 - 1 clauses", {100, (1u << 30) - 1, 3 * ((1u << 30) - 1), 3}, "compact"},
        {"2^30 clauses", {100, 1u << 30, 3u << 30, 3}, "narrow"},
        {"2^32 - 2 literals", {100, 10, u32_max - 1, 4}, "narrow"},
        {"2^32 - 1 literals", {100, 10, u32_max, 4}, "wide"},
        {"2^32 - 1 clauses", {100, u32_max, u32_max - 1, 1}, "wide"},
        {"2^32 - 1 variables", {u32_max, 10, 30, 3}, "wide"},
    };
    for (const choice &c : choices) {
        SCOPED_TRACE(c.name);
        // The layout arrives as a template argument and not as a value, so the lambda is
        // instantiated per layout and names the one it was given. The final else takes in whatever
        // is not one of the three named types, so a layout added to the list would show up here as
        // "wide" until it gets its own branch.
        const char *taken = walk::with_layout_for(c.shape, []<typename layout>() {
            if constexpr (std::is_same_v<layout, compact_byte_count_layout>)
                return "byte counts";
            else if constexpr (std::is_same_v<layout, compact_layout>)
                return "compact";
            else if constexpr (std::is_same_v<layout, general_narrow>)
                return "narrow";
            else
                return "wide";
        });
        EXPECT_STREQ(taken, c.layout);
    }
}

// ---------------------------------------------------------------------------
// Simplification and input faults

struct edge_case {
    const char *name;
    std::uint64_t num_variables;
    clause_list clauses;
    bool faults;
    std::vector<std::string> saves;  // exact reports, or only the first when `more_saves`
    // Set where clauses are left for the search, so that what follows the all-false report depends
    // on the draws and only the first report can be fixed.
    bool more_saves = false;
};

TEST(SatVarnel, InputEdges) {
    // Reports have one character per variable, hence the empty string for no variables. The most
    // negative literal is a case of its own because its negation does not fit in 32 bits. In the
    // last case {-2} and {-1} strip both literals from {1, 2}; the empty clause is a conflict,
    // which ends the solve without a fault and with no second report.
    const std::vector<edge_case> cases = {
        {"no variables, a literal", 0, {{1}}, true, {""}},
        {"literal 0", 2, {{1, 2}, {1, 0}}, true, {"00"}},
        {"literal beyond the variables", 2, {{1, 2}, {-3, 1}}, true, {"00"}},
        {"most negative literal", 2, {{std::numeric_limits<std::int32_t>::min()}}, true, {"00"}},
        // After the all-false report the fault ends the solve; nothing is retracted.
        {"fault after clauses were kept and a variable forced",
         3,
         {{1, 2}, {-3}, {2, 4}},
         true,
         {"000"}},
        // Literals after a complement pair are never visited.
        {"literal 0 behind a complement pair", 2, {{1, -1, 0}, {1, 2}}, false, {"00"}, true},
        // A conflict ends the round before the bad clause is read.
        {"literal 0 after a conflict", 2, {{}, {0}}, false, {"00"}},
        {"unit then its complement", 1, {{1}, {-1}}, false, {"0"}},
        {"units forcing each other into a conflict", 2, {{1, 2}, {-2}, {-1}}, false, {"00"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        instance challenge;
        challenge.num_variables = c.num_variables;
        challenge.clauses = c.clauses;
        const run_result result = run_solver(challenge);
        EXPECT_EQ(result.faulted, c.faults) << result.fault_message;
        if (c.faults)
            EXPECT_NE(result.fault_message.find("index out of bounds"), std::string::npos);
        // Needed for {1, -1, 0}, {1, 2}: the first clause is dropped at the complement pair, {1,
        // 2} goes on to the search, and a solution may follow "00".
        if (c.more_saves) {
            ASSERT_FALSE(result.saves.empty());
            EXPECT_EQ(result.saves[0], c.saves[0]);
        } else {
            EXPECT_EQ(result.saves, c.saves);
        }
    }
}

// 2^63 is one more than the largest signed 64-bit value. This fault comes before the all-false
// report, unlike the literal faults above, so the host must have received nothing.
TEST(SatVarnel, VariableCountOfTwoToTheSixtyThreeIsACapacityFault) {
    instance challenge;
    challenge.num_variables = std::uint64_t{1} << 63;
    const run_result result = run_solver(challenge);
    EXPECT_TRUE(result.faulted);
    EXPECT_STREQ(result.fault_message.c_str(), "capacity overflow");
    EXPECT_TRUE(result.saves.empty());
}

// With no variables and no clauses the start is already a solution, so two reports are due: the
// all-false one and the solution. Both carry the non-null address 1 although there are no values
// to point at.
TEST(SatVarnel, EmptyAssignmentHasAddressOne) {
    instance challenge;
    recorder host;
    const zoq_save_solution_table table = host.table();
    sat_varnel::solve(challenge.abi(), &host, table);
    ASSERT_EQ(host.addresses.size(), 2u);
    EXPECT_EQ(host.addresses[0], 1u);
    EXPECT_EQ(host.addresses[1], 1u);
}

// The working clauses of a walk state, as signed literals.
template <typename layout>
clause_list working_clauses_of(const walk::walk_state<layout> &state) {
    // Codes count variables from zero and hold the sign apart, while test clauses count from one
    // and use the sign of the number. A negative code for variable index 4 becomes -5. The order
    // of clauses and of literals is kept as stored, because the callers compare both.
    clause_list clauses;
    for (std::uint64_t i = 0; i < state.clause_count; ++i) {
        std::vector<std::int32_t> clause;
        const auto literals = state.slots.at(i);
        for (std::uint32_t k = 0; k < literals.size(); ++k) {
            const auto code = literals.literal(k);
            const auto variable = static_cast<std::int32_t>(walk::variable_of(code)) + 1;
            clause.push_back(walk::is_negative(code) ? -variable : variable);
        }
        clauses.push_back(clause);
    }
    return clauses;
}

// The working clauses in the order in which a compact layout stores them:
// where it renumbers clauses, by their first literal's variable, and in
// their own order for one variable.
template <typename layout>
clause_list as_stored_in(const clause_list &clauses, std::uint64_t num_variables) {
    // Clauses must not be empty, since the first literal is read, and the first variable must lie
    // in 1..num_variables or the clause is left out. For example {3, 1}, {-2, 4, 1}, {-1, 2}, {3,
    // -4}, {1, -3, -2} becomes {-1, 2}, {1, -3, -2}, {-2, 4, 1}, {3, 1}, {3, -4}. The sign plays
    // no part in the order.
    if (!layout::renumbers_clauses) return clauses;
    clause_list ordered;
    for (std::uint64_t v = 1; v <= num_variables; ++v)
        for (const auto &clause : clauses)
            if (static_cast<std::uint64_t>(std::abs(clause.front())) == v)
                ordered.push_back(clause);
    return ordered;
}

// Simplification as the search receives it: the working clauses, and the
// forced variables, which keep their value and take no draw.
TEST(SatVarnel, SimplificationLeavesTheExpectedWorkingClauses) {
    struct simplification {
        const char *name;
        std::uint64_t num_variables;
        clause_list input;
        clause_list working;
        // Must have a character for each variable, because the loop below indexes it by variable
        // number.
        const char *forced;  // per variable: 'T' true, 'F' false, '-' drawn
    };
    // Rounds repeat until no unit is left. In {1, 2, 3}, {4, 2}, {-3}, {-4} the units make 3 and 4
    // false, {4, 2} shrinks to {2}, and 2 true then satisfies what remains of the first clause.
    // Variable 1 is in no remaining clause but is not forced, so it still takes a draw: "-TFF".
    const std::vector<simplification> cases = {
        {"repeated literal", 3, {{1, 1, 2}}, {{1, 2}}, "---"},
        {"repeat at the end", 3, {{2, 1, 1}}, {{2, 1}}, "---"},
        {"the last of equal literals survives",
         3,
         {{1, 2, 1}, {-3, 2, -3, 2}},
         {{2, 1}, {-3, 2}},
         "---"},
        {"complement drops the clause", 3, {{1, -1, 2}, {2, 2, -2}, {2, 3}}, {{2, 3}}, "---"},
        {"unit drops the clauses it satisfies", 2, {{1}, {1, 2}}, {}, "T-"},
        {"units in a chain over rounds", 2, {{1, 2}, {-2}}, {}, "TF"},
        {"unit removes false literals",
         4,
         {{1, 2, 3}, {-1}, {4, -4}, {1, -2, 4}},
         {{2, 3}, {-2, 4}},
         "F---"},
        {"a clause shrunk to a unit in a later round",
         4,
         {{1, 2, 3}, {4, 2}, {-3}, {-4}},
         {},
         "-TFF"},
        {"no clauses", 2, {}, {}, "--"},
        {"long clauses keep their order",
         6,
         {{1, 2, 3, 4, 5}, {6, 1, 1, -2, 3, 6}, {4, 5, 6}},
         {{1, 2, 3, 4, 5}, {1, -2, 3, 6}, {4, 5, 6}},
         "------"},
        {"first variables out of order",
         4,
         {{3, 1}, {-2, 4, 1}, {-1, 2}, {3, -4}, {1, -3, -2}},
         {{3, 1}, {-2, 4, 1}, {-1, 2}, {3, -4}, {1, -3, -2}},
         "----"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        instance challenge;
        challenge.num_variables = c.num_variables;
        challenge.clauses = c.input;
        // The general layout serves as the reference here: it takes clauses of any length in the
        // table and keeps them in input order, so its result is compared with the expected clauses
        // directly.
        auto start = set_up_in<general_narrow>(challenge);
        ASSERT_FALSE(start.conflict);
        EXPECT_EQ(working_clauses_of(start.state), c.working);
        // The compact layouts may store the same clauses in another order, so the expectation is
        // reordered to match. The starting values must still equal those of the general layout:
        // renumbering clauses may not change which variable gets which draw.
        if (compact_layout::fits(walk::measure_input(challenge.abi()))) {
            SCOPED_TRACE("compact layout");
            auto compact = set_up_in<compact_layout>(challenge);
            EXPECT_EQ(working_clauses_of(compact.state),
                      as_stored_in<compact_layout>(c.working, c.num_variables));
            auto byte_counts = set_up_in<compact_byte_count_layout>(challenge);
            EXPECT_EQ(working_clauses_of(byte_counts.state),
                      as_stored_in<compact_byte_count_layout>(c.working, c.num_variables));
            EXPECT_EQ(compact.state.values.size(), start.state.values.size());
            for (std::uint64_t v = 0; v < c.num_variables; ++v)
                EXPECT_EQ(compact.state.values.data()[v], start.state.values.data()[v]);
        }
        // The generator is read straight after set-up, before any search step takes from it, so
        // the count covers the initial values alone. For "F---" three variables are drawn and six
        // words are consumed.
        std::uint64_t drawn = 0;
        for (std::uint64_t v = 0; v < c.num_variables; ++v) {
            const auto value = start.state.values.data()[v];
            if (c.forced[v] == 'T') EXPECT_EQ(value, 1u) << "variable " << v + 1;
            if (c.forced[v] == 'F') EXPECT_EQ(value, 0u) << "variable " << v + 1;
            if (c.forced[v] == '-') ++drawn;
        }
        // One 64-bit draw, two words, per variable that is not forced.
        EXPECT_EQ(start.rng.words_consumed(), 2 * drawn);
    }
}

// A clause in its redundant form and in the form simplification leaves
// behind must give the same solve: same draws, same flips, same reports.
// The clauses join generated instances that the search solves only after a
// few hundred flips, so that it visits them and picks by position within
// them in its random walks.
TEST(SatVarnel, RedundantClausesSolveLikeTheirSimplifiedForm) {
    struct pair {
        const char *name;
        clause_list redundant, simplified;
    };
    // The unit {6} stays in the simplified form on purpose. Without it variable 6 would take a
    // draw, and the draws after it would shift. With 6 true, {6, 1, 2} is satisfied, {-6, 3, 4}
    // becomes {3, 4} and {2, -6, 5} becomes {2, 5}.
    const std::vector<pair> pairs = {
        {"repeated literal", {{1, 1, 2}}, {{1, 2}}},
        {"repeat at the end", {{2, 1, 1}}, {{2, 1}}},
        {"last of equal literals survives", {{1, 2, 1}, {-3, 4, 5, -3}}, {{2, 1}, {4, 5, -3}}},
        {"complement pair drops the clause", {{1, -1, 2}, {3, 4, -4}}, {}},
        {"unit removes satisfied and false literals",
         {{6}, {6, 1, 2}, {-6, 3, 4}, {2, -6, 5}},
         {{6}, {3, 4}, {2, 5}}},
    };
    for (std::uint8_t seed : {3, 9, 36}) {
        // The base leaves variable 6 to the clauses under test.
        instance base = generated_instance(seed, 40, 4375);
        std::erase_if(base.clauses, [](const std::vector<std::int32_t> &clause) {
            return std::find_if(clause.begin(), clause.end(),
                                [](std::int32_t l) { return std::abs(l) == 6; }) != clause.end();
        });
        for (const auto &p : pairs) {
            SCOPED_TRACE(std::string(p.name) + ", base " + std::to_string(seed));
            instance a = base, b = base;
            // Both forms are appended after the base clauses, so the base clauses come first and
            // in the same order in the two instances. Only the added clauses can make the solves
            // differ.
            a.clauses.insert(a.clauses.end(), p.redundant.begin(), p.redundant.end());
            b.clauses.insert(b.clauses.end(), p.simplified.begin(), p.simplified.end());
            const run_result ra = run_solver(a), rb = run_solver(b);
            ASSERT_FALSE(ra.faulted || rb.faulted);
            EXPECT_EQ(ra.outcome.end, search_end::solved);
            EXPECT_EQ(ra.outcome.flips, rb.outcome.flips);
            EXPECT_EQ(ra.saves, rb.saves);
        }
    }
}

TEST(SatVarnel, OnlyTheFirstEightSeedBytesMatter) {
    instance base = generated_instance(7, 50, 3600);
    instance tail_changed = base;
    // XOR with a nonzero constant changes each byte from 8 to 31, whatever the seed held. Byte 7,
    // changed in the other copy, is the last one that counts, so the two copies test both sides of
    // the boundary.
    for (int byte = 8; byte < 32; ++byte) tail_changed.seed[byte] ^= 0xA5;
    instance head_changed = base;
    head_changed.seed[7] ^= 1;
    const run_result a = run_solver(base), b = run_solver(tail_changed),
                     c = run_solver(head_changed);
    EXPECT_EQ(a.saves, b.saves);
    EXPECT_EQ(a.outcome.flips, b.outcome.flips);
    // Byte 7 is part of the seed number: the walk differs.
    EXPECT_TRUE(a.saves != c.saves || a.outcome.flips != c.outcome.flips);
}

// ---------------------------------------------------------------------------
// Reporting

TEST(SatVarnel, ErrorsFromSaveSolutionAreReleasedAndIgnored) {
    // The case must be one that gets solved, since two errors are expected, one per report. That
    // the second report arrives shows that an error answer to the first does not stop the search,
    // and equal counts of errors and releases show that neither is leaked.
    const auto &item = solver_vectors()["cases"][std::size_t{9}];
    instance challenge = from_vector(item);
    recorder host;
    host.answer_with_error = true;
    const zoq_save_solution_table table = host.table();
    EXPECT_EQ(sat_varnel::solve_challenge(&challenge.abi(), &host, &table, nullptr), nullptr);
    EXPECT_EQ(host.saves, run_solver(challenge).saves);
    EXPECT_EQ(host.errors_made, 2);
    EXPECT_EQ(host.releases, 2);
}

TEST(SatVarnel, EveryReportedAssignmentSatisfiesGeneratedInstances) {
    int solved = 0;
    for (std::uint8_t seed = 0; seed < 24; ++seed) {
        // From 20 variables for the first seed to 204 for the last. The flip bound below grows
        // with it, from 700 to 7140.
        const std::uint64_t n = 20 + 8 * seed;
        instance challenge = generated_instance(seed, n, 3000 + 30 * seed);
        if (seed % 2 == 1) add_long_clauses(challenge, static_cast<int>(n / 4));
        SCOPED_TRACE("seed " + std::to_string(seed));
        const run_result result = run_solver(challenge);
        ASSERT_FALSE(result.faulted) << result.fault_message;
        ASSERT_GE(result.saves.size(), 1u);
        EXPECT_EQ(result.saves[0], std::string(n, '0'));
        EXPECT_LE(result.outcome.flips, 35 * n);
        if (result.outcome.end == search_end::solved) {
            ++solved;
            ASSERT_EQ(result.saves.size(), 2u);
            EXPECT_TRUE(satisfies(challenge.clauses, result.saves[1]));
        } else {
            // A search that gives up reports nothing more, so the all-false assignment remains the
            // only report.
            EXPECT_EQ(result.saves.size(), 1u);
        }
    }
    // Ratios of 3 to 3.7 are below the threshold: nearly all are solved.
    EXPECT_GE(solved, 20);
}

// Whichever allocation fails, the solve faults, keeps what it had already
// reported, and releases everything it held.
TEST(SatVarnel, EveryAllocationFailureFaultsAndReleasesEverything) {
    // The loop fails allocation 1, then 2, and so on, with a complete solve each time, until a
    // solve finishes without reaching the one chosen to fail. This relies on the solve making the
    // same allocations on each run, which the fixed seed provides.
    zoq_host::reset_allocation_statistics();
    instance challenge = generated_instance(3, 30, 3500);
    const run_result clean = run_solver(challenge);
    ASSERT_FALSE(clean.faulted);
    bool reached_the_end = false;
    std::uint64_t n = 1;
    for (; !reached_the_end; ++n) {
        SCOPED_TRACE("failing allocation " + std::to_string(n));
        const std::int64_t live_before = zoq_host::read_allocation_statistics().live_bytes;
        zoq_host::fail_nth_allocation(n);
        const run_result result = run_solver(challenge);
        // Read before the statistics are reset, and kept because it decides which outcome to
        // expect: with no injected failure the solve made fewer than n allocations and has to
        // succeed.
        const bool injected = zoq_host::read_allocation_statistics().injected_failures != 0;
        // Zero switches the injection off. It happens before any check that can return from the
        // test, so a failed check does not leave a failure armed for later tests.
        zoq_host::fail_nth_allocation(0);
        zoq_host::reset_allocation_statistics();
        EXPECT_EQ(zoq_host::read_allocation_statistics().live_bytes, live_before);
        if (!injected) {
            EXPECT_FALSE(result.faulted);
            reached_the_end = true;
            // The increment in the loop header still runs after this, so the loop ends with n two
            // above the number of allocations. The final check for at least 10 therefore asks for
            // at least eight of them.
            continue;
        }
        EXPECT_TRUE(result.faulted);
        // Reports made before the failure are those of the clean solve.
        ASSERT_LE(result.saves.size(), clean.saves.size());
        for (std::size_t i = 0; i < result.saves.size(); ++i)
            EXPECT_EQ(result.saves[i], clean.saves[i]);
        // Keeps the loop finite should the injection go on firing for each n.
        ASSERT_LT(n, 100u) << "the solve makes more allocations than expected";
    }
    // Reports, clause store, flags and the walk state: each one was failed.
    EXPECT_GE(n, 10u);
}

// ---------------------------------------------------------------------------
// Search bookkeeping

// After any number of flips the true-literal counts, the break counts, the
// unsatisfied list and the positions in it that the clause records hold
// agree with a recount from the assignment.
template <typename layout>
void check_bookkeeping_across_flips(instance &challenge) {
    // A failed ASSERT or FAIL leaves only this helper, and the calling test goes on with the next
    // layout.
    auto start = set_up_in<layout>(challenge);
    ASSERT_FALSE(start.conflict);
    auto &state = start.state;
    ASSERT_NO_THROW(walk::check_walk(state, state.progress)) << "after set-up";
    for (std::uint64_t burst : {1, 2, 5, 17, 40, 100}) {
        SCOPED_TRACE("after a burst of " + std::to_string(burst));
        // A new search object takes over the state and the generator where the previous burst left
        // them. Whatever the next burst needs must therefore be in those two, not in the search
        // object.
        sat_varnel::local_search<layout>(state, start.rng).run(burst);
        // The fault is caught so that its text, which names the count that disagrees, appears in
        // the failure under the burst's trace.
        try {
            walk::check_walk(state, state.progress);
        } catch (const zoq::fault &fault) {
            FAIL() << fault.what();
        }
    }
}

// The recount finds each kind of damage to the walk state.
template <typename layout>
void check_walk_finds_damage(instance &challenge) {
    using truth = typename layout::truth;
    struct damage {
        const char *name;
        // The progress is passed apart from the state because check_walk takes it as its own
        // argument. Lambdas without captures convert to this pointer type, so an entry cannot
        // refer to local variables.
        void (*apply)(walk::walk_state<layout> &, walk::walk_progress &progress);
        const char *message;
    };
    const damage cases[] = {
        {"break count one too high",
         [](auto &state, walk::walk_progress &) { ++state.break_counts.data()[0]; }, "break count"},
        {"true literals one too many",
         [](auto &state, walk::walk_progress &) {
             // The payload is written back unchanged, so that only the count is wrong and the
             // recount has to complain about that first.
             auto &record = state.truth.data()[0];
             record = truth::counted(truth::true_literals(record) + 1, truth::payload(record));
         },
         "true literals"},
        {"sum of a satisfied clause changed",
         [](auto &state, walk::walk_progress &) {
             // Skips clauses with no true literal, since only a satisfied clause has the sum that
             // this case damages. The loop has no upper bound: the instance must start with at
             // least one satisfied clause.
             for (std::uint64_t i = 0;; ++i) {
                 auto &record = state.truth.data()[i];
                 if (truth::true_literals(record) == 0) continue;
                 record = truth::counted(truth::true_literals(record), truth::payload(record) ^ 1);
                 return;
             }
         },
         "sum of its true"},
        {"unsatisfied list one entry short",
         [](auto &, walk::walk_progress &progress) { --progress.unsat_count; }, "unsatisfied"},
        {"value not a boolean",
         [](auto &state, walk::walk_progress &) { state.values.data()[1] = 2; }, "value 2"},
    };
    for (const damage &d : cases) {
        SCOPED_TRACE(d.name);
        // Built afresh for each case, so one damage cannot hide or cause the message expected for
        // the next.
        auto start = set_up_in<layout>(challenge);
        ASSERT_FALSE(start.conflict);
        // The case that shortens the unsatisfied list subtracts one from this count, so it must
        // not start at zero.
        ASSERT_GE(start.state.progress.unsat_count, 1u);
        walk::walk_progress progress = start.state.progress;
        d.apply(start.state, progress);
        try {
            walk::check_walk(start.state, progress);
            // Reached only if check_walk accepts the damaged state. It records the failure without
            // leaving the loop, so the remaining kinds of damage are still tried.
            ADD_FAILURE() << "no fault";
        } catch (const zoq::fault &fault) {
            EXPECT_NE(std::string(fault.what()).find(d.message), std::string::npos) << fault.what();
        }
    }
}

TEST(SatVarnel, BookkeepingStaysExactAcrossFlips) {
    instance with_long_clauses = generated_instance(5, 60, 4300);
    add_long_clauses(with_long_clauses, 12);
    check_bookkeeping_across_flips<general_narrow>(with_long_clauses);
    // Long clauses do not fit the compact layouts, so these get an instance of their own. The two
    // pairs make the bookkeeping cover clauses of two literals beside those of three.
    instance short_clauses = generated_instance(5, 60, 4300);
    short_clauses.clauses.push_back({3, -17});
    short_clauses.clauses.push_back({-40, 60});
    ASSERT_TRUE(compact_layout::fits(walk::measure_input(short_clauses.abi())));
    check_bookkeeping_across_flips<compact_layout>(short_clauses);
    check_bookkeeping_across_flips<compact_byte_count_layout>(short_clauses);
}

// How far the search fetches ahead changes no draw and no flip: from the
// same start, each depth ends in the same assignment after the same flips,
// on instances with and without two-literal clauses.
TEST(SatVarnel, EveryPrefetchDepthMakesTheSameFlips) {
    using search = sat_varnel::local_search<compact_byte_count_layout>;
    std::vector<instance> challenges;
    challenges.push_back(generated_instance(9, 300, 4200));
    challenges.push_back(generated_instance(9, 300, 4200));
    // Adds {1, -8}, {2, -15} and so on up to c = 99. The variables of a pair differ by 6c + 1
    // modulo 300, which is odd and so cannot be zero, and none of the pairs is dropped as a
    // complement.
    for (std::int32_t c = 1; c < 100; ++c) challenges[1].clauses.push_back({c, -(c * 7 % 300 + 1)});
    for (instance &challenge : challenges) {
        std::vector<std::uint8_t> first_values;
        walk::search_outcome first{};
        // The depth without prefetching has to come first, because its result is the reference for
        // the other two.
        for (const auto depth : {search::prefetch_depth::none, search::prefetch_depth::records,
                                 search::prefetch_depth::next_candidates}) {
            SCOPED_TRACE("depth " + std::to_string(static_cast<int>(depth)));
            // Running the search changes both the values and the generator, so each depth needs
            // its own set-up to begin from the same start.
            auto start = set_up_in<compact_byte_count_layout>(challenge);
            ASSERT_FALSE(start.conflict);
            const walk::search_outcome outcome =
                search(start.state, start.rng, depth).run(sat_varnel::max_flips_for(300));
            ASSERT_NO_THROW(walk::check_walk(start.state, start.state.progress));
            const auto values = start.state.assignment();
            const std::vector<std::uint8_t> now(values.data(), values.data() + values.size());
            if (depth == search::prefetch_depth::none) {
                first = outcome;
                first_values = now;
                continue;
            }
            EXPECT_EQ(outcome.end, first.end);
            EXPECT_EQ(outcome.flips, first.flips);
            EXPECT_EQ(now, first_values);
        }
    }
}

// One instance of short clauses serves the four layouts, because each stores its clause records
// and break counts in its own form and the check has to read them all correctly.
TEST(SatVarnel, WalkCheckFindsDamagedState) {
    instance challenge = generated_instance(5, 60, 4300);
    check_walk_finds_damage<general_narrow>(challenge);
    check_walk_finds_damage<general_wide>(challenge);
    check_walk_finds_damage<compact_layout>(challenge);
    check_walk_finds_damage<compact_byte_count_layout>(challenge);
}

// ---------------------------------------------------------------------------
// Help

TEST(SatVarnelHelp, PrintsTheFixedLineEachCall) {
    testing::internal::CaptureStdout();
    sat_varnel::help();
    sat_varnel::help();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "No help information available.\nNo help information available.\n");
}

TEST(SatVarnelHelp, FailingStandardOutputFaults) {
    // Output still buffered from earlier would otherwise be sent to the full device and lost, and
    // could cause the error in place of the help text.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    // Writes to this Linux device fail as if the disk were full, which makes the failure
    // repeatable without filling anything.
    const int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    dup2(full, STDOUT_FILENO);
    close(full);
    std::string message;
    try {
        sat_varnel::help();
    } catch (const zoq::fault &fault) {
        message = fault.what();
    }
    // The text that could not be written is still in the stream buffer, and the stream's error
    // flag stays set until cleared. Both are removed before standard output is restored, or the
    // leftover line would appear in the real output and later writes would seem to have failed.
    __fpurge(stdout);
    std::clearerr(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    // Checked only after standard output is back, so that a failure message can be seen. Searching
    // backwards from position 0 matches a prefix only, and if no fault was thrown the empty
    // message fails the check.
    EXPECT_EQ(message.rfind("failed printing to stdout: ", 0), 0u) << message;
}

}  // namespace
