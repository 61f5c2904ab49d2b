// The sat_probsat solver: against its plain model (support/sat_probsat_model.h)
// flip for flip, its known answers (tests/data/sat_probsat/known_answers.json,
// the same on every target), its weights, and the hyperparameters it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "json/reader.h"
#include "satisfiability/sat_probsat/break_weights.h"
#include "satisfiability/sat_probsat/clause_entries.h"
#include "satisfiability/sat_probsat/mod.h"
#include "satisfiability/sat_probsat/remainder.h"
#include "satisfiability/sat_probsat/search_parameters.h"
#include "satisfiability/sat_probsat/solver.h"
#include "satisfiability/sat_probsat/survey_decimation.h"
#include "satisfiability/walk/set_up.h"
#include "satisfiability/walk/walk_check.h"
#include "support/json_fixture.h"
#include "support/sat_probsat_model.h"
#include "unit/sat_varnel_fixture.h"

namespace {

using namespace sat_varnel_fixture;
namespace sat_probsat = zoq_algorithms::satisfiability::sat_probsat;
using sat_probsat::search_parameters;
using pick = search_parameters::clause_pick;

// Arguments cover the four knobs that the tests vary; the other fields keep the defaults of
// search_parameters, so a changed default there reaches each row of parameter_table().
search_parameters parameters_of(double cb, double eps, std::uint64_t flips_per_variable,
                                pick clause_pick) {
    search_parameters p;
    p.cb = cb;
    p.eps = eps;
    p.flips_per_variable = flips_per_variable;
    p.pick = clause_pick;
    // The model is of the walk; decimation has tests of its own.
    p.decimation = search_parameters::decimation_kind::none;
    return p;
}

// Runs the real solver with a fresh recorder as its host and turns a zoq::fault into data, so that
// a refused input can be compared with the model like any other result. An exception of another
// type passes through and fails the test.
run_result run_probsat(instance &challenge, const search_parameters &parameters) {
    recorder host;
    const zoq_save_solution_table table = host.table();
    run_result result;
    try {
        result.outcome = sat_probsat::solve(challenge.abi(), parameters, &host, table);
    } catch (const zoq::fault &fault) {
        result.faulted = true;
        result.fault_message = fault.what();
    }
    // Copied after the catch, so that assignments saved before a fault are part of the comparison
    // too.
    result.saves = host.saves;
    return result;
}

// Gives the same variable count, clauses, seed and parameters to the plain model and to the
// solver, then compares the two results. The challenge has to be complete before the call, since
// both sides read it here.
void expect_same_as_model(instance &challenge, const search_parameters &parameters) {
    const sat_varnel_model::model_result expected = sat_probsat_model::model_solve(
        challenge.num_variables, challenge.clauses, challenge.seed, parameters);
    const run_result actual = run_probsat(challenge, parameters);
    // Qualified on purpose: it names the fixture's comparison of two results, while the bare name
    // would find the function being defined here.
    sat_varnel_fixture::expect_same_as_model(expected, actual);
}

// Parameter sets that between them take every path of a step: both picks,
// a uniform choice (cb 0), steep and shallow weights, and limits that end
// the walk before it solves.
const std::vector<search_parameters> &parameter_table() {
    // Break weights go by (eps / (eps + b))^cb. With cb 0 the power is 1 for any break count b, so
    // the choice is uniform. With cb 6.5 and eps 0.05 one break costs (0.05 / 1.05)^6.5, about
    // 2.5e-9, while cb 1.3 and eps 40 leave about 0.97. Traces name a row by its index, so a new
    // row in the middle renumbers the later ones. Row 0 also serves other tests as their base.
    static const std::vector<search_parameters> table = {
        parameters_of(2.06, 0.9, 400, pick::rotating), parameters_of(2.06, 0.9, 300, pick::uniform),
        parameters_of(0.0, 1.0, 50, pick::rotating),   parameters_of(6.5, 0.05, 200, pick::uniform),
        parameters_of(1.3, 40.0, 3, pick::rotating),
    };
    return table;
}

TEST(SatProbsatModel, AgreesOnGeneratedInstances) {
    for (std::size_t p = 0; p < parameter_table().size(); ++p) {
        for (std::uint8_t seed = 0; seed < 12; ++seed) {
            // Sizes run from 20 variables at seed 0 to 97 at seed 11, with the ratio going from
            // 3800 to 4350 alongside, so small loose and larger tight formulas both occur for each
            // row of parameters.
            const std::uint64_t n = 20 + 7 * seed;
            const std::uint32_t ratio = 3800 + 50 * seed;
            SCOPED_TRACE("parameters " + std::to_string(p) + ", seed " + std::to_string(seed));
            instance challenge = generated_instance(seed, n, ratio);
            expect_same_as_model(challenge, parameter_table()[p]);
        }
    }
}

// Long clauses take the general layout's scan; clauses that simplification
// rewrites, units and forced variables change what the walk starts from.
TEST(SatProbsatModel, AgreesOnLongAndRedundantClauses) {
    for (std::size_t p = 0; p < parameter_table().size(); ++p) {
        for (std::uint8_t seed = 0; seed < 10; ++seed) {
            const std::uint64_t n = 24 + 3 * seed;
            SCOPED_TRACE("parameters " + std::to_string(p) + ", seed " + std::to_string(seed));
            instance challenge = generated_instance(seed, n, 3900 + 30 * seed);
            // A third of the variable count, rounded down: 8 long clauses at seed 0 (n 24) and 17
            // at seed 9 (n 51).
            add_long_clauses(challenge, static_cast<int>(n / 3));
            // Maps k to a variable in 1..n, shifted by the seed and wrapping at n. For seed 9 and
            // n 51, v(7) is (45 + 7) % 51 + 1 = 2. The + 1 matters: 0 is not a valid literal.
            const auto v = [&](int k) { return static_cast<std::int32_t>((seed * 5 + k) % n) + 1; };
            // Five literals over three distinct variables: v(0) and v(1) each stand twice, so
            // dropping the repeats leaves a clause of three.
            challenge.clauses.push_back({v(0), v(0), v(1), -v(2), v(1)});
            // A tautology: v(7) and its negation make it true under any assignment, so it must not
            // constrain v(8).
            challenge.clauses.push_back({v(7), -v(7), v(8)});
            // The unit forces v(9) false before the walk starts. It is added for even seeds, so
            // the runs cover starts with this forced variable and starts without it.
            if (seed % 2 == 0) challenge.clauses.push_back({-v(9)});
            expect_same_as_model(challenge, parameter_table()[p]);
        }
    }
}

TEST(SatProbsatModel, AgreesOnFaultsAndConflicts) {
    // In order: a literal above the variable count; an empty clause ahead of a literal 0, where
    // solver and model must agree on which is reported; two units that falsify a third clause; a
    // clause of three literals falsified by three units; and no variables at all. No outcome is
    // written down here, since the model supplies it.
    const std::vector<std::pair<std::uint64_t, clause_list>> cases = {
        {3, {{1, 2}, {2, 4}}},
        {3, {{1, 2}, {}, {0}}},
        {2, {{1}, {2}, {-1, -2}}},
        {4, {{1, 2, 3}, {-1}, {-2}, {-3}}},
        {0, {}},
    };
    for (const auto &[n, clauses] : cases) {
        instance challenge;
        challenge.num_variables = n;
        challenge.clauses = clauses;
        expect_same_as_model(challenge, parameter_table()[0]);
    }
}

// Answers generated once by this solver and kept: any change to a draw, a
// weight or the order of the updates shows here, on every target.
TEST(SatProbsatKnownAnswers, MatchOnEveryTarget) {
    const auto doc = zoq::test::load_json(zoq::test::data_path("sat_probsat/known_answers.json"));
    for (const auto &item : doc["cases"].items()) {
        SCOPED_TRACE(item["name"].as_string());
        // The file stores a generator seed, a size and a ratio instead of clauses, so a change in
        // generated_instance shifts these answers just as a change in the solver would.
        instance challenge = generated_instance(
            static_cast<std::uint8_t>(item["instance"].as_u64()), item["num_variables"].as_u64(),
            static_cast<std::uint32_t>(item["ratio"].as_u64()));
        const auto seed = zoq::test::hex_seed(item["seed"].as_string());
        // Replaces the seed after the clauses have been generated: the instance number decides the
        // formula and the hex text decides the solver's draws. The copy takes the full 32 bytes of
        // the challenge seed.
        std::memcpy(challenge.seed, seed.bytes, 32);
        // Starts from the defaults and not from parameter_table(), so cb, eps and the decimation
        // settings that the file does not list are pinned at their default values by the recorded
        // flips.
        search_parameters parameters;
        parameters.pick =
            item["clause_pick"].as_string() == "uniform" ? pick::uniform : pick::rotating;
        parameters.decimation = item["decimation"].as_string() == "survey"
                                    ? search_parameters::decimation_kind::survey
                                    : search_parameters::decimation_kind::none;
        parameters.flips_per_variable = item["flips_per_variable"].as_u64();
        const run_result result = run_probsat(challenge, parameters);
        // Has to be an ASSERT: after a fault there may be no save, and back() on an empty vector
        // is undefined.
        ASSERT_FALSE(result.faulted) << result.fault_message;
        EXPECT_EQ(end_name(result.outcome.end), item["end"].as_string());
        EXPECT_EQ(result.outcome.flips, item["flips"].as_u64());
        EXPECT_EQ(result.saves.back(), item["last_save"].as_string());
    }
}

// What one decimation left of `challenge`, as test storage.
struct decimated {
    // Its values hold one byte for each challenge variable, indexed from 0: 0, 1 or free_value.
    sat_probsat::decimation_outcome outcome;
    // Filled in when the decimation ended as trivial; for the other ends it stays as constructed,
    // without clauses.
    instance remainder;
    // Entry r is the zero-based challenge variable that the remainder calls r + 1. An entry 4 at r
    // = 1 means that literal 2 of the remainder is variable 5 of the challenge.
    std::vector<std::uint32_t> original_of;
};

// The generator is taken by reference and left advanced, so a second call with the same one
// continues the stream and starts from other surveys. Tests that want the same start make a new
// generator from the seed for each call.
decimated decimate_once(instance &challenge, const sat_probsat::decimation_settings &settings,
                        zoq::rng::chacha12_rng &rng) {
    decimated result;
    result.outcome = sat_probsat::decimate(challenge.abi(), settings, rng);
    // The remainder is built for the trivial end alone; with the others callers must look at the
    // outcome and leave the remainder and original_of aside.
    if (result.outcome.end != sat_probsat::decimation_end::trivial) return result;
    const sat_probsat::remainder_formula remainder =
        sat_probsat::remainder_of(challenge.abi(), result.outcome.values);
    // Counts the variables that the remainder names, not the free ones: a free variable whose
    // clauses are all satisfied gets no name and no place here.
    result.remainder.num_variables = remainder.original_of.size();
    std::copy(std::begin(challenge.seed), std::end(challenge.seed),
              std::begin(result.remainder.seed));
    // Copies the solver's own containers into standard ones, so that the model and the comparisons
    // below can read the remainder like a generated instance.
    for (std::uint64_t c = 0; c < remainder.clauses.size(); ++c) {
        const auto &clause = remainder.clauses.data()[c];
        result.remainder.clauses.emplace_back(clause.data(), clause.data() + clause.size());
    }
    for (std::uint64_t r = 0; r < remainder.original_of.size(); ++r)
        result.original_of.push_back(remainder.original_of.data()[r]);
    return result;
}

// The solve with decimation, put together from its parts: attempt after
// attempt from one generator (the first ranking by the biases alone, every
// later one with the noise), each trivial one followed by the model's walk
// on the remainder within the remainder's flip limit, until a walk solves
// it; the plain model's walk on the whole challenge when every attempt
// fails.  Input units that contradict, and inputs decimation does not take,
// go to the plain walk at once.
struct modelled_solve {
    // What the whole solve should report: its saves, its flips and how it ended.
    sat_varnel_model::model_result result;
    // The attempts in the order they were made, the one that solved it last. Tests count them and
    // look into their outcomes.
    std::vector<decimated> attempts;
    // True when a walk on a remainder, or an empty remainder, gave the solution; false when the
    // plain walk decided the result.
    bool by_decimation = false;
};

// Rebuilds the expected solve from sat_probsat::decimate and the model's walk. The decimation is
// thus the solver's own code: what this checks is how attempts, remainder walks and the fallback
// are joined, and the decimation itself is tested separately below.
modelled_solve model_of_decimating_solve(instance &challenge, const search_parameters &parameters) {
    using sat_probsat::decimation_end;
    // One generator serves all attempts and no walk draws from it. The walks start from
    // challenge.seed again, so the number of attempts made before the fallback does not change the
    // plain walk's result.
    zoq::rng::chacha12_rng rng = zoq::rng::chacha12_rng::from_seed(challenge.seed);
    sat_probsat::decimation_settings settings;
    settings.fraction = parameters.decimation_fraction;
    settings.tolerance = parameters.decimation_tolerance;
    settings.trivial_survey = parameters.decimation_trivial_survey;
    modelled_solve solve;
    const std::uint64_t n = challenge.num_variables;
    for (std::uint64_t attempt = 0; attempt < parameters.decimation_attempts; ++attempt) {
        settings.rank_noise = attempt == 0 ? 0.0 : parameters.decimation_noise;
        // Attempts are counted from 0: with decimation_backtrack_from at 5, attempts 0 to 4 fix
        // variables without undoing any and attempt 5 is the first that may backtrack. At 0
        // backtracking is on from the start.
        settings.backtrack =
            attempt < parameters.decimation_backtrack_from ? 0.0 : parameters.decimation_backtrack;
        solve.attempts.push_back(decimate_once(challenge, settings, rng));
        // The reference is good for this pass of the loop; the next push_back may move the
        // vector's elements.
        const decimated &left = solve.attempts.back();
        const decimation_end end = left.outcome.end;
        // Both ends come from the input itself, before a survey has steered anything, so a further
        // attempt would meet them again. A contradiction after one or more rounds may come from
        // the values chosen, and the loop then goes on.
        if (end == decimation_end::not_applicable ||
            (end == decimation_end::contradiction && left.outcome.rounds == 0))
            break;
        // The other ends leave no remainder to walk on, so the next attempt takes over with the
        // generator where this one left it.
        if (end != decimation_end::trivial) continue;
        // The limit is applied to the remainder's own variable count, not to the challenge's: 2
        // flips per variable on a remainder of 300 variables allow 600 flips.
        search_parameters remainder_parameters = parameters;
        remainder_parameters.flips_per_variable = parameters.remainder_flips_per_variable;
        sat_varnel_model::model_result walked =
            left.remainder.clauses.empty()
                ? sat_varnel_model::model_result{{std::string()}, 0, "solved"}
                : sat_probsat_model::model_solve(left.remainder.num_variables,
                                                 left.remainder.clauses, challenge.seed,
                                                 remainder_parameters);
        if (walked.end != "solved") continue;
        const std::uint8_t *values = left.outcome.values.data();
        // Starting from '0' settles the variables that are neither fixed nor named by the
        // remainder: they occur in no open clause, so either value would do, but the solver's text
        // has to match character for character.
        std::string full(n, '0');
        for (std::uint64_t v = 0; v < n; ++v)
            if (values[v] != sat_probsat::free_value) full[v] = values[v] ? '1' : '0';
        // Puts the walk's answer back under the challenge's names. With original_of {1, 4} and a
        // walk result of "10", full[1] becomes '1' and full[4] becomes '0'. These places are free
        // in values, so no fixed value is overwritten.
        for (std::size_t r = 0; r < left.original_of.size(); ++r)
            full[left.original_of[r]] = walked.saves.back()[r];
        // Two saves are expected, the assignment of zeros first and the solution second. The flips
        // are those of the walk that solved it; earlier remainder walks that ran out are not
        // added.
        solve.result = {{std::string(n, '0'), full}, walked.flips, "solved"};
        solve.by_decimation = true;
        return solve;
    }
    // Reached by the break for unsuitable input as well as after the last failed attempt. The walk
    // then gets the full challenge, its seed and the ordinary flips_per_variable.
    search_parameters plain = parameters;
    plain.decimation = search_parameters::decimation_kind::none;
    solve.result = sat_probsat_model::model_solve(n, challenge.clauses, challenge.seed, plain);
    return solve;
}

// Every value a trivial decimation fixed is kept: no clause is falsified by
// the fixed values, and the remainder holds exactly the clauses they leave
// undecided.
void expect_fixed_values_kept(const instance &challenge, const decimated &left) {
    // Indexed from 0, while literals count variables from 1; hence the abs(literal) - 1 below.
    const std::uint8_t *values = left.outcome.values.data();
    std::uint64_t kept = 0;
    for (const auto &clause : challenge.clauses) {
        // One true literal decides a clause whatever its other literals are. With variable 1 fixed
        // to 0 and variable 4 free, {1, -4} is undecided and counts as kept, while {-1, 4} is
        // satisfied and must be gone from the remainder.
        bool satisfied = false, any_free = false;
        for (const std::int32_t literal : clause) {
            const std::uint8_t value = values[std::abs(literal) - 1];
            if (value == sat_probsat::free_value)
                any_free = true;
            else if (value == (literal > 0 ? 1 : 0))
                satisfied = true;
        }
        // Leaves this helper at the first falsified clause; the calling test carries on with its
        // next check.
        ASSERT_TRUE(satisfied || any_free) << "a clause falsified by the fixed values";
        if (!satisfied) ++kept;
    }
    // Compares the number of clauses, not their text. The text is covered by
    // RemainderCheckFindsDamage and by the walks that run on the remainder.
    EXPECT_EQ(left.remainder.clauses.size(), kept);
}

// Decimation followed by the walk is the model's walk on what decimation
// left, put together with the fixed values, attempt after attempt; when
// every attempt fails the plain walk takes the solve.
TEST(SatProbsatDecimation, TheWalkFinishesWhatDecimationLeaves) {
    // Threshold instances on which a first decimation ends both ways, each
    // with one attempt and with the default attempts; and a small remainder
    // flip limit, under which some remainders are left for the next attempt.
    const std::vector<std::pair<std::uint8_t, std::uint64_t>> cases = {
        {0, 1000}, {1, 2000}, {2, 1000}, {5, 1000}, {7, 2000}, {1, 1000}};
    // The last enumerator is not a setting but their count, 4, and sizes the arrays below. A new
    // setting goes before it and needs a name in setting_names.
    enum setting { one_attempt, default_attempts, short_remainder_walks, backtracking, settings };
    const char *setting_names[settings] = {"one attempt", "default attempts",
                                           "short remainder walks", "backtracking"};
    int finished[settings] = {}, failed[settings] = {}, attempts[settings] = {};
    std::uint64_t unfixed[settings] = {};
    for (int s = 0; s < settings; ++s)
        for (const auto &[seed, n] : cases) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(n) +
                         " variables, " + setting_names[s]);
            instance challenge = generated_instance(seed, n, 4200);
            search_parameters parameters = parameter_table()[0];
            // Replaces the 400 of row 0. It bounds the plain walk taken when the attempts fail;
            // walks on a remainder have their own limit.
            parameters.flips_per_variable = 100;
            parameters.decimation = search_parameters::decimation_kind::survey;
            // Without this the solver would hand instances of 1000 variables straight to the walk,
            // while the model decimates whatever it is given.
            parameters.decimation_min_variables = 0;
            if (s == one_attempt) parameters.decimation_attempts = 1;
            if (s == short_remainder_walks) parameters.remainder_flips_per_variable = 2;
            // Backtracking is on by default, so the other three settings switch it off. That is
            // what makes the check for unfixed == 0 below hold for them.
            if (s != backtracking) parameters.decimation_backtrack = 0.0;
            const run_result actual = run_probsat(challenge, parameters);
            ASSERT_FALSE(actual.faulted) << actual.fault_message;

            const modelled_solve expected = model_of_decimating_solve(challenge, parameters);
            for (const decimated &left : expected.attempts) {
                // Besides agreeing with the solver, each attempt must end in one of two ways on
                // these instances: settled after at least one round, or with surveys that did not
                // converge. A contradiction or an input not taken would mean the cases no longer
                // test the retry loop.
                if (left.outcome.end == sat_probsat::decimation_end::trivial) {
                    EXPECT_GT(left.outcome.rounds, 0u);
                    expect_fixed_values_kept(challenge, left);
                } else {
                    EXPECT_EQ(left.outcome.end, sat_probsat::decimation_end::unsettled);
                }
                if (s != backtracking) EXPECT_EQ(left.outcome.unfixed, 0u);
                unfixed[s] += left.outcome.unfixed;
            }
            // Tallied from the model's side; the three comparisons below then tie the real solver
            // to it. A solution that decimation led to is also checked against the clauses, since
            // model and solver share the decimation code.
            if (expected.by_decimation) {
                ++finished[s];
                EXPECT_TRUE(satisfies(challenge.clauses, expected.result.saves.back()));
            } else {
                ++failed[s];
            }
            attempts[s] += static_cast<int>(expected.attempts.size());
            EXPECT_EQ(actual.saves, expected.result.saves);
            EXPECT_EQ(end_name(actual.outcome.end), expected.result.end);
            EXPECT_EQ(actual.outcome.flips, expected.result.flips);
        }
    // The same on every target: the surveys are computed to the same bits.
    EXPECT_EQ(finished[one_attempt], 4);
    // The tallies fit together: six instances with one attempt make 6. With ten attempts, two
    // failures use 20 and the four that finish take one each, 24 in all. With short remainder
    // walks, five failures use 50 and the single success one more, 51. A change to the default
    // number of attempts alters these sums.
    EXPECT_EQ(failed[one_attempt], 2);
    EXPECT_EQ(attempts[one_attempt], 6);
    EXPECT_EQ(finished[default_attempts], 4);
    EXPECT_EQ(failed[default_attempts], 2);
    EXPECT_EQ(attempts[default_attempts], 24);
    EXPECT_EQ(finished[short_remainder_walks], 1);
    EXPECT_EQ(failed[short_remainder_walks], 5);
    EXPECT_EQ(attempts[short_remainder_walks], 51);
    EXPECT_EQ(finished[backtracking], 4);
    EXPECT_EQ(failed[backtracking], 2);
    EXPECT_EQ(attempts[backtracking], 24);
    // The total over the six instances and their attempts. It moves with any change in which
    // decisions are undone, even if the counts of finished and failed solves stay the same.
    EXPECT_EQ(unfixed[backtracking], 3948u);
}

// Retries start from fresh surveys and rank with noise, and on a larger
// instance one can settle where the first did not.  The solve then reports
// an assignment that keeps every value that attempt fixed.
TEST(SatProbsatDecimation, ALaterAttemptCanSettleWhereTheFirstDidNot) {
    instance challenge = generated_instance(3, 4000, 4200);
    search_parameters once;
    once.decimation_attempts = 1;
    once.decimation_min_variables = 0;
    // Run through the model because it keeps each attempt's outcome; the solver's own result does
    // not show how its first decimation ended.
    const modelled_solve first = model_of_decimating_solve(challenge, once);
    ASSERT_EQ(first.attempts.size(), 1u);
    EXPECT_EQ(first.attempts[0].outcome.end, sat_probsat::decimation_end::unsettled);
    search_parameters defaults;
    // Pins the default that this test and the tallies of the test above rely on.
    ASSERT_EQ(defaults.decimation_attempts, 10u);
    // The model does not read this limit, but run_probsat below does, and both must decimate for
    // their assignments to be comparable.
    defaults.decimation_min_variables = 0;
    const modelled_solve later = model_of_decimating_solve(challenge, defaults);
    ASSERT_TRUE(later.by_decimation);
    // The model returns as soon as an attempt's remainder is solved, so the last attempt is the
    // one whose values the solution contains.
    const decimated &settled = later.attempts.back();
    ASSERT_EQ(settled.outcome.end, sat_probsat::decimation_end::trivial);
    const run_result solved = run_probsat(challenge, defaults);
    ASSERT_EQ(end_name(solved.outcome.end), "solved");
    // Safe to take after the ASSERT on "solved", as a solved run has saved its assignment. The
    // reference stays valid because solved lives to the end of the test.
    const std::string &assignment = solved.saves.back();
    EXPECT_EQ(assignment, later.result.saves.back());
    EXPECT_TRUE(satisfies(challenge.clauses, assignment));
    for (std::uint64_t v = 0; v < challenge.num_variables; ++v) {
        const std::uint8_t value = settled.outcome.values.data()[v];
        if (value != sat_probsat::free_value) EXPECT_EQ(assignment[v], value ? '1' : '0') << v;
    }
}

// From the same starting surveys, noise in the ranking fixes another set of
// variables, and no noise fixes the same set again: a retry without noise
// would mostly follow the first attempt, since the surveys of a round
// settle to the same fixed point from almost any start.
TEST(SatProbsatDecimation, NoiseInTheRankingFixesOtherVariables) {
    instance challenge = generated_instance(3, 2000, 4200);
    const auto decimate_with = [&](double noise) {
        // A new generator from the same seed for each call, so that two calls differ by the noise
        // and nothing else. Sharing one would give the second call other starting surveys and blur
        // the comparison.
        zoq::rng::chacha12_rng rng = zoq::rng::chacha12_rng::from_seed(challenge.seed);
        sat_probsat::decimation_settings settings;
        settings.rank_noise = noise;
        const decimated left = decimate_once(challenge, settings, rng);
        // More than one round is wanted, so that a change in the first ranking has later rounds to
        // spread through.
        EXPECT_GT(left.outcome.rounds, 1u);
        // The raw bytes in a string, free_value included, so one comparison covers both which
        // variables were fixed and to what value.
        return std::string(left.outcome.values.data(),
                           left.outcome.values.data() + left.outcome.values.size());
    };
    const std::string plain = decimate_with(0.0);
    EXPECT_EQ(decimate_with(0.0), plain);
    EXPECT_EQ(decimate_with(0.05), decimate_with(0.05));
    // The inequality means something because the two checks before it showed that repeated runs
    // with equal noise agree.
    EXPECT_NE(decimate_with(0.05), plain);
}

// Backtracking unfixes decisions, never the input's units or what they
// imply, and ends as decimation does, or at its step limit; no fixed value
// it leaves falsifies a clause.  (The checked build also recounts the state
// after every step that unfixes.)
TEST(SatProbsatDecimation, BacktrackingUnfixesDecisionsAndEnds) {
    using sat_probsat::decimation_end;
    // A backtracking rate with a step limit and the end it should lead to. The second case sets a
    // high rate and a limit of 40 steps, so that it stops with decisions still being undone.
    struct case_type {
        const char *name;
        double backtrack;
        std::uint64_t step_limit;
        decimation_end end;
    };
    const std::vector<case_type> cases = {
        {"as often as the paper's rate", 0.5, 2'500, decimation_end::trivial},
        {"unfixing nearly every step", 10.0, 40, decimation_end::step_limit},
    };
    instance challenge = generated_instance(3, 2000, 4200);
    // A unit whose variable, and the one it implies, stay fixed throughout.
    challenge.clauses.push_back({7});
    // With variable 7 true, -7 is false and -9 has to hold, so propagation sets variable 9 to 0
    // without any survey. Both values come from the input and not from a decision.
    challenge.clauses.push_back({-7, -9});
    for (const case_type &c : cases) {
        SCOPED_TRACE(c.name);
        zoq::rng::chacha12_rng rng = zoq::rng::chacha12_rng::from_seed(challenge.seed);
        sat_probsat::decimation_settings settings;
        settings.backtrack = c.backtrack;
        settings.backtrack_step_limit = c.step_limit;
        const decimated left = decimate_once(challenge, settings, rng);
        EXPECT_EQ(left.outcome.end, c.end);
        // Guards the test itself: without anything undone, the checks on the units below would say
        // nothing about backtracking.
        EXPECT_GT(left.outcome.unfixed, 0u);
        const std::uint8_t *values = left.outcome.values.data();
        // Index 6 is variable 7, set by the unit, and index 8 is variable 9, which it implies.
        EXPECT_EQ(values[6], 1);
        EXPECT_EQ(values[8], 0);
        for (const auto &clause : challenge.clauses) {
            // Repeats the falsified-clause check instead of calling the helper, since an end at
            // the step limit leaves no remainder whose clauses could be counted.
            bool open = false;
            for (const std::int32_t literal : clause) {
                const std::uint8_t value = values[std::abs(literal) - 1];
                open = open || value == sat_probsat::free_value || value == (literal > 0 ? 1 : 0);
            }
            ASSERT_TRUE(open) << "a clause falsified by the fixed values";
        }
        if (c.end == decimation_end::trivial) expect_fixed_values_kept(challenge, left);
    }
}

// Sweeps that prefetch what a clause ahead reads compute the same surveys:
// the same rounds and sweeps, the same decisions unfixed, the same values.
// Small groups of short clauses take the loops' ends, where nothing is
// prefetched past the group.
TEST(SatProbsatDecimation, PrefetchingSweepsDecimateAlike) {
    instance challenge = generated_instance(3, 2000, 4200);
    for (const double backtrack : {0.0, 0.5}) {
        SCOPED_TRACE(backtrack);
        // Declared outside the lambda, which captures it by reference: each call changes prefetch
        // alone and the backtracking rate stays the same for both runs.
        sat_probsat::decimation_settings settings;
        settings.backtrack = backtrack;
        const auto decimate_with = [&](bool prefetch) {
            settings.prefetch = prefetch;
            zoq::rng::chacha12_rng rng = zoq::rng::chacha12_rng::from_seed(challenge.seed);
            return decimate_once(challenge, settings, rng).outcome;
        };
        const sat_probsat::decimation_outcome plain = decimate_with(false);
        const sat_probsat::decimation_outcome prefetched = decimate_with(true);
        EXPECT_EQ(prefetched.end, plain.end);
        // With more than 10 rounds the clause groups have shrunk several times, so the sweeps are
        // compared on many group sizes and not just on the full formula.
        EXPECT_GT(plain.rounds, 10u);
        EXPECT_EQ(prefetched.rounds, plain.rounds);
        EXPECT_EQ(prefetched.sweeps, plain.sweeps);
        EXPECT_EQ(prefetched.unfixed, plain.unfixed);
        // std::equal reads as many bytes from the second range as the first one has, so the sizes
        // must agree before it runs.
        ASSERT_EQ(prefetched.values.size(), plain.values.size());
        EXPECT_TRUE(std::equal(plain.values.data(), plain.values.data() + plain.values.size(),
                               prefetched.values.data()));
    }
}

// The sweeps take the live clauses in groups by their free count: clauses
// of four and five literals, which the rounds shorten into the groups of
// three and two, keep every fixed value (the checked build also recounts
// the groups after every round).  A third of a dense 3-SAT instance's
// clauses get one or two literals more, so that rounds run.
TEST(SatProbsatDecimation, LongerClausesJoinTheShortGroupsAsTheyShrink) {
    instance challenge = generated_instance(5, 2000, 5000);
    for (std::size_t c = 0; c < challenge.clauses.size(); c += 3) {
        auto &clause = challenge.clauses[c];
        const auto n = static_cast<std::int32_t>(challenge.num_variables);
        // c moves in steps of 3 and is even and odd in turn: clause 0 gets one extra literal and
        // clause 3 gets two, which makes clauses of four and five.
        for (std::int32_t extra = 1; extra <= static_cast<std::int32_t>(c % 2) + 1; ++extra) {
            // Keeps the variable within 1..n by wrapping: for first literal 1950 and extra 1,
            // (1950 + 97) % 2000 + 1 = 48. Literals are appended at the end, so clause[0] is the
            // same for both extras.
            const std::int32_t x = (std::abs(clause[0]) + 97 * extra) % n + 1;
            // A variable already in the clause is left out, whatever its sign. Otherwise the
            // clause could become a tautology or hold a repeat, and would be shorter after
            // simplification than it looks here.
            bool present = false;
            for (const std::int32_t literal : clause) present = present || std::abs(literal) == x;
            if (!present) clause.push_back(c % 4 == 0 ? -x : x);
        }
    }
    zoq::rng::chacha12_rng rng = zoq::rng::chacha12_rng::from_seed(challenge.seed);
    const decimated left = decimate_once(challenge, sat_probsat::decimation_settings{}, rng);
    ASSERT_EQ(left.outcome.end, sat_probsat::decimation_end::trivial);
    EXPECT_GT(left.outcome.rounds, 1u);
    expect_fixed_values_kept(challenge, left);
    std::uint64_t longer_left = 0;
    // A comparison adds 1 when true, so this counts the clauses of four or more literals in the
    // remainder. At least one shows that the groups of longer clauses were in use up to the last
    // round.
    for (const auto &clause : left.remainder.clauses) longer_left += clause.size() > 3;
    EXPECT_GT(longer_left, 0u) << "no clause of more than three literals reached the end";
}

// Units, contradictions and inputs that decimation leaves alone.
TEST(SatProbsatDecimation, PropagatesUnitsAndStopsAtContradictions) {
    using sat_probsat::decimation_end;
    struct case_type {
        std::string name;
        std::uint64_t n;
        clause_list clauses;
        decimation_end end;
        std::string fixed;  // per variable: '0', '1' or '-' (free)
    };
    // Variable 1 in a thousand clauses of each sign: the products of its
    // factors fall below the smallest double from the first surveys on.
    clause_list crowded;
    // Variables 2 to 1001 each share a clause with 1 and variables 1002 to 2001 each share one
    // with -1. Variable 1 is pulled equally both ways, and the others occur once and positively.
    for (std::int32_t x = 2; x <= 2001; ++x) crowded.push_back({x <= 1001 ? 1 : -1, x});
    // The longest clause decimation takes: 255 distinct literals, here
    // with one repeated; one more distinct literal and it leaves the input
    // to the walk.
    clause_list longest = {{}}, too_long = {{}};
    // Gives the literals 1 to 255; the repeat added next makes 256 entries of which 255 are
    // distinct.
    for (std::int32_t x = 1; x <= 255; ++x) longest[0].push_back(x);
    longest[0].push_back(255);
    too_long[0] = longest[0];
    // Overwrites the repeat instead of adding to the clause: both clauses have 256 entries and
    // differ just in how many are distinct, which is what the limit goes by.
    too_long[0].back() = 256;
    // The fixed text traced for the chain of units: 1 is true, {-1, 2} then forces 2, {-2, -3}
    // forces 3 false, and {3, 4, 1} is satisfied by 1, so 4 stays free: "110-". For the repeats,
    // {2, 2} is a unit, {1, -1, 3} is true anyway and {-3, -3, 2} is satisfied by 2, so 1 and 3
    // stay free: "-1-". In the crowded case variables 2 to 41 end up true and variable 1 stays
    // free.
    const std::vector<case_type> cases = {
        {"a clause of 255 distinct literals", 256, longest, decimation_end::trivial,
         std::string(256, '-')},
        {"a clause of 256 distinct literals", 256, too_long, decimation_end::not_applicable, ""},
        {"a literal in two thousand clauses", 2001, crowded, decimation_end::trivial,
         "-" + std::string(40, '1') + std::string(1960, '-')},
        {"a chain of units",
         4,
         {{1}, {-1, 2}, {-2, -3}, {3, 4, 1}},
         decimation_end::trivial,
         "110-"},
        {"units in conflict", 2, {{1}, {-1, 2}, {-2}}, decimation_end::contradiction, ""},
        {"an empty clause", 2, {{1, 2}, {}}, decimation_end::contradiction, ""},
        {"repeats and a tautology",
         3,
         {{2, 2}, {1, -1, 3}, {-3, -3, 2}},
         decimation_end::trivial,
         "-1-"},
        {"a literal out of range", 3, {{1, 4}}, decimation_end::not_applicable, ""},
        {"a literal 0", 3, {{1, 0}}, decimation_end::not_applicable, ""},
        {"no variables", 0, {}, decimation_end::not_applicable, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        instance challenge;
        challenge.num_variables = c.n;
        challenge.clauses = c.clauses;
        // Run with the default parameters, since the first attempt is all that is looked at. With
        // at least one attempt configured, front() exists even for inputs that decimation does not
        // take.
        const modelled_solve expected = model_of_decimating_solve(challenge, search_parameters{});
        const decimated &left = expected.attempts.front();
        EXPECT_EQ(left.outcome.end, c.end);
        if (c.end == decimation_end::trivial) {
            std::string fixed;
            for (std::uint64_t v = 0; v < c.n; ++v) {
                const std::uint8_t value = left.outcome.values.data()[v];
                fixed.push_back(value == sat_probsat::free_value ? '-' : value ? '1' : '0');
            }
            EXPECT_EQ(fixed, c.fixed);
        }
        // Whatever decimation made of it, the solve reports what the plain
        // walk would have, or a satisfying assignment.
        search_parameters parameters = parameter_table()[0];
        parameters.decimation = search_parameters::decimation_kind::survey;
        // These inputs are far smaller than the default limit; at 0 they go through decimation
        // first.
        parameters.decimation_min_variables = 0;
        const run_result actual = run_probsat(challenge, parameters);
        // Small enough for the walk to finish whatever decimation left open, so solved is demanded
        // outright and the assignment is tested against the original clauses, repeats and
        // tautology included.
        if (c.end == decimation_end::trivial) {
            ASSERT_FALSE(actual.faulted) << actual.fault_message;
            EXPECT_EQ(end_name(actual.outcome.end), "solved");
            EXPECT_TRUE(satisfies(c.clauses, actual.saves.back()));
        } else {
            // Changed after the decimating run above has been stored in actual. The plain walk is
            // first held to the model, then the decimating run must have saved the same
            // assignments and faulted or not just as the plain one did.
            parameters.decimation = search_parameters::decimation_kind::none;
            expect_same_as_model(challenge, parameters);
            const run_result plain = run_probsat(challenge, parameters);
            EXPECT_EQ(actual.saves, plain.saves);
            EXPECT_EQ(actual.faulted, plain.faulted);
        }
    }
}

// Far below the threshold the surveys vanish at once: nothing is fixed and
// the walk takes the whole formula.
TEST(SatProbsatDecimation, FixesNothingFarBelowTheThreshold) {
    instance challenge = generated_instance(4, 400, 2500);
    zoq::rng::chacha12_rng rng = zoq::rng::chacha12_rng::from_seed(challenge.seed);
    const decimated left = decimate_once(challenge, sat_probsat::decimation_settings{}, rng);
    ASSERT_EQ(left.outcome.end, sat_probsat::decimation_end::trivial);
    // No round means that the surveys were trivial before a first variable was chosen. This is
    // still the trivial end, so a remainder is built and can be counted.
    EXPECT_EQ(left.outcome.rounds, 0u);
    for (std::uint64_t v = 0; v < 400; ++v)
        EXPECT_EQ(left.outcome.values.data()[v], sat_probsat::free_value);
    // With nothing fixed no clause is satisfied or shortened, so the remainder has as many clauses
    // as the challenge.
    EXPECT_EQ(left.remainder.clauses.size(), challenge.clauses.size());
}

// The remainder's check finds each way a remainder can disagree with the
// fixed values it was cut by.
TEST(SatProbsatDecimation, RemainderCheckFindsDamage) {
    using sat_probsat::free_value;
    instance challenge;
    challenge.num_variables = 6;
    challenge.clauses = {{1, 2, 3}, {-1, 4}, {-2, -5, 6}, {3, -4}, {5, 6, -3}, {1, -6, 4}};
    // Variable 1 false and 3 true: three clauses satisfied, two cut down.
    const std::vector<std::uint8_t> fixed = {0, free_value, 1, free_value, free_value, free_value};
    struct remainder_text {
        clause_list clauses;
        std::vector<std::uint32_t> original_of;
    };
    // Variables get their names in the order in which the kept clauses first mention them. {-2,
    // -5, 6} comes first, so 2, 5 and 6 become 1, 2 and 3. {5, 6, -3} loses -3 and reads {2, 3};
    // {1, -6, 4} loses 1 and reads {-3, 4}, with 4 as the fourth name. original_of lists the same
    // variables from 0: {1, 4, 5, 3}.
    const remainder_text intact = {{{-1, -2, 3}, {2, 3}, {-3, 4}}, {1, 4, 5, 3}};
    const auto values_of = [](const std::vector<std::uint8_t> &values) {
        zoq::vec<std::uint8_t> made = zoq::vec<std::uint8_t>::filled(values.size(), 0);
        for (std::size_t v = 0; v < values.size(); ++v) made.data()[v] = values[v];
        return made;
    };
    // Builds the solver's own type from plain text, without going through remainder_of, so that a
    // remainder can be wrong in ways which remainder_of would not produce.
    const auto formula_of = [](const remainder_text &text) {
        sat_probsat::remainder_formula formula;
        for (const auto &clause : text.clauses) {
            zoq::vec<std::int32_t> made = zoq::vec<std::int32_t>::with_capacity(clause.size());
            for (const std::int32_t literal : clause) made.push(literal);
            formula.clauses.push(std::move(made));
        }
        for (const std::uint32_t v : text.original_of) formula.original_of.push(v);
        return formula;
    };

    // What remainder_of makes passes, and is the remainder written above.
    const sat_probsat::remainder_formula made =
        sat_probsat::remainder_of(challenge.abi(), values_of(fixed));
    // The intact text must pass first; otherwise the faults expected below could come from the
    // setup and not from the damage.
    ASSERT_NO_THROW(
        sat_probsat::check_remainder(challenge.abi(), values_of(fixed), formula_of(intact)));
    // An ASSERT, because the loop below indexes made by the positions of intact.
    ASSERT_EQ(made.clauses.size(), intact.clauses.size());
    for (std::size_t c = 0; c < intact.clauses.size(); ++c)
        EXPECT_EQ(
            clause_list::value_type(made.clauses.data()[c].data(),
                                    made.clauses.data()[c].data() + made.clauses.data()[c].size()),
            intact.clauses[c]);

    // One way of breaking the agreement, either in the fixed values or in the remainder cut by
    // them. The message is a part of the fault's text, so that a case passes for its own reason
    // and not for another fault.
    struct damage {
        const char *name;
        std::vector<std::uint8_t> values;
        remainder_text remainder;
        const char *message;
    };
    // Fixes variable 2 as well, while the intact remainder still names it as 1: the remainder is
    // then out of date against the values.
    std::vector<std::uint8_t> variable_2_fixed = fixed;
    variable_2_fixed[1] = 1;
    // 2 and 5 true and 6 false make {-2, -5, 6} false in all three literals. The remainder given
    // with it holds one empty clause, made by clause_list(1), and no names.
    const std::vector<std::uint8_t> falsifying = {0, 1, 1, free_value, 1, 0};
    // The swapped names are worth a note: literals and original_of are changed together, so the
    // formula is equivalent, but its first literal is called 2 and not 1, and the check insists on
    // the order of first mention. In the case with literal 7 there are just four names to look it
    // up in, and in the one with five names the last is used by no clause.
    const std::vector<damage> cases = {
        {"a clause left out", fixed, {{{-1, -2, 3}, {2, 3}}, {1, 4, 5, 3}}, "missing"},
        {"a satisfied clause kept",
         fixed,
         {{{-1, -2, 3}, {2, 3}, {-3, 4}, {2}}, {1, 4, 5, 3}},
         "satisfy is kept"},
        {"a literal of a variable fixed since", variable_2_fixed, intact, "not the input's free"},
        {"a free literal dropped", fixed, {{{-1, -2}, {2, 3}, {-3, 4}}, {1, 4, 5, 3}}, "missing"},
        {"a literal of the wrong sign",
         fixed,
         {{{1, -2, 3}, {2, 3}, {-3, 4}}, {1, 4, 5, 3}},
         "not the input's free literal"},
        {"names out of order", fixed, {{{-2, -1, 3}, {1, 3}, {-3, 4}}, {4, 1, 5, 3}}, "in order"},
        {"a name for no variable",
         fixed,
         {{{-1, -2, 7}, {2, 7}, {-7, 4}}, {1, 4, 5, 3}},
         "names no"},
        {"a variable named twice",
         fixed,
         {{{-1, -2, 3}, {2, 3}, {-3, 4}}, {1, 4, 5, 3, 5}},
         "occurs in no clause"},
        {"a clause the fixed values falsify", falsifying, {clause_list(1), {}}, "falsify it"},
    };
    for (const damage &d : cases) {
        SCOPED_TRACE(d.name);
        try {
            sat_probsat::check_remainder(challenge.abi(), values_of(d.values),
                                         formula_of(d.remainder));
            // Reached when the check returned normally, which for a damaged remainder is a failure
            // of the test.
            ADD_FAILURE() << "no fault";
        } catch (const zoq::fault &fault) {
            EXPECT_NE(std::string(fault.what()).find(d.message), std::string::npos) << fault.what();
        }
    }
}

// The walk entries that the fuel-bound flip walks (clause_entries.h), built
// from a walk state with unsatisfied clauses and a two-literal clause, give
// the state back when written into it; and each kind of damage to them is
// found, by their own check or by the walk state's recount after the write.
struct entries_case {
    zoq_algorithms::satisfiability::walk::search_start<
        zoq_algorithms::satisfiability::walk::compact_layout>
        start;
    // The entries are built from a pointer into this table, so it is kept in the same object and
    // must not be resized once they exist.
    std::vector<std::uint32_t> weights;
    sat_probsat::walk_entries entries;
};

// Sets up a walk with the compact layout, makes a weight table and takes the entries from both.
// The order matters: the table must be complete before its data pointer is handed over.
entries_case entries_of(instance &challenge) {
    namespace walk = zoq_algorithms::satisfiability::walk;
    entries_case c{
        walk::set_up<walk::compact_layout>(challenge.abi(), walk::measure_input(challenge.abi())),
        {},
        {}};
    // A conflict would mean that there is no walk to take entries from. The instance used here is
    // expected not to have one.
    EXPECT_FALSE(c.start.conflict);
    // Runs up to and including the number of occurrences, since a variable's break count cannot
    // exceed the occurrences there are. The weights 7, 8, 9 and so on are all different, so each
    // one points back to a single break count, which real weights that level off at 1 could not
    // do.
    for (std::uint64_t count = 0; count <= c.start.state.occurrences.size(); ++count)
        c.weights.push_back(static_cast<std::uint32_t>(7 + count));
    c.entries = sat_probsat::take_walk_entries(c.start.state, c.start.state.progress.unsat_count,
                                               c.weights.data(), c.weights.size());
    return c;
}

// A generated formula of 40 variables plus one clause of two literals, which covers a clause
// shorter than the usual three.
instance entries_instance() {
    instance challenge = generated_instance(3, 40, 4300);
    challenge.clauses.push_back({5, -9});
    return challenge;
}

TEST(SatProbsatWalkEntries, GiveTheWalkStateBack) {
    instance challenge = entries_instance();
    entries_case c = entries_of(challenge);
    auto &state = c.start.state;
    // The list of unsatisfied clauses must not be empty: an empty one would come back unchanged
    // whatever was written. DamageIsFound uses the same instance and overwrites the list's first
    // element.
    ASSERT_GE(state.progress.unsat_count, 1u);
    // Widens the elements to 64 bits, so that arrays of different element types can be compared
    // and printed alike.
    const auto copy_of = [](const auto &array, std::uint64_t count) {
        return std::vector<std::uint64_t>(array.data(), array.data() + count);
    };
    // The four snapshots are taken before anything is wiped and are what the restored state is
    // held to.
    const auto truth = copy_of(state.truth, state.clause_count);
    const auto unsat = copy_of(state.unsat_clauses, state.progress.unsat_count);
    const auto counts = copy_of(state.break_counts, state.num_variables());
    const auto values = copy_of(state.values, state.num_variables());
    // Wiped, so that only the write can bring them back.
    for (std::uint64_t i = 0; i < state.clause_count; ++i) state.truth.data()[i] = 0;
    for (std::uint64_t v = 0; v < state.num_variables(); ++v) {
        state.break_counts.data()[v] = 0;
        state.values.data()[v] = 0;
    }
    // Called while truth, break counts and values are zero, so the check has to pass without
    // relying on them. The write then follows in the same order as in DamageIsFound.
    sat_probsat::check_walk_entries(state, c.entries.at);
    sat_probsat::restore_walk_state(state, c.entries.at, state.progress.unsat_count);
    EXPECT_EQ(copy_of(state.truth, state.clause_count), truth);
    EXPECT_EQ(copy_of(state.unsat_clauses, state.progress.unsat_count), unsat);
    EXPECT_EQ(copy_of(state.break_counts, state.num_variables()), counts);
    EXPECT_EQ(copy_of(state.values, state.num_variables()), values);
    // Equal arrays show that the copy is faithful; this recount shows in addition that they are
    // consistent with each other and with the clauses.
    zoq_algorithms::satisfiability::walk::check_walk(state, state.progress);
}

TEST(SatProbsatWalkEntries, DamageIsFound) {
    struct damage {
        const char *name;
        // A plain function pointer is enough since none of the lambdas captures anything; each
        // gets the entries to damage as its argument.
        void (*apply)(sat_probsat::walk_entries &);
        const char *message;
    };
    const damage cases[] = {
        {"a clause names another variable",
         [](sat_probsat::walk_entries &e) {
             // Gives the clause the same variable twice, so it no longer matches clause 1 of the
             // walk state.
             e.at.clauses[1].variables[0] = e.at.clauses[1].variables[1];
         },
         "other variables in clause 1"},
        {"an occurrence names another clause",
         [](sat_probsat::walk_entries &e) {
             e.occurrences.data()[3] = e.occurrences.data()[3] + 1;
         },
         "another clause at occurrence 3"},
        {"a variable's list is one entry longer",
         [](sat_probsat::walk_entries &e) { ++e.at.variables[2].positive_length; }, "variable 2"},
        {"a break count's weight outside the table",
         [](sat_probsat::walk_entries &e) {
             // One past the last weight, the first position that is out of bounds. The pointer is
             // formed but not read here.
             e.at.variables[0].weight = e.at.weights + e.at.weight_count;
         },
         "outside the weight table"},
        {"the unsatisfied list names no clause",
         [](sat_probsat::walk_entries &e) { e.at.unsat[0] = e.at.clauses + e.clauses.size(); },
         "outside the clauses"},
        {"a record counts one true literal more",
         [](sat_probsat::walk_entries &e) { ++e.at.clauses[0].record; }, "true literals"},
        {"a value flipped",
         [](sat_probsat::walk_entries &e) { e.at.variables[0].value = !e.at.variables[0].value; },
         "walk check"},
    };
    for (const damage &d : cases) {
        SCOPED_TRACE(d.name);
        // Built anew for each case, so that damage from one case cannot set off the fault expected
        // in the next.
        instance challenge = entries_instance();
        entries_case c = entries_of(challenge);
        auto &state = c.start.state;
        d.apply(c.entries);
        // The three calls run from the entries' own check over the write to the recount, and
        // whichever notices the damage first supplies the message. A flipped value is a legal
        // value in itself, so its case expects the recount's "walk check".
        try {
            sat_probsat::check_walk_entries(state, c.entries.at);
            sat_probsat::restore_walk_state(state, c.entries.at, state.progress.unsat_count);
            zoq_algorithms::satisfiability::walk::check_walk(state, state.progress);
            ADD_FAILURE() << "no fault";
        } catch (const zoq::fault &fault) {
            EXPECT_NE(std::string(fault.what()).find(d.message), std::string::npos) << fault.what();
        }
    }
}

TEST(SatProbsatWeights, FollowThePolynomial) {
    // Besides two ordinary pairs there are two extremes: cb 0, where the weights are all equal,
    // and cb 7 with eps 0.01, where a single break gives (0.01 / 1.01)^7, about 1e-14, and the
    // weight is held at its lower bound of 1.
    for (const auto &[cb, eps] : {std::pair{2.06, 0.9}, {2.38, 1.0}, {0.0, 1.0}, {7.0, 0.01}}) {
        search_parameters p;
        p.cb = cb;
        p.eps = eps;
        SCOPED_TRACE("cb " + std::to_string(cb) + ", eps " + std::to_string(eps));
        const double unit = std::ldexp(1.0, sat_probsat::weight_bits);
        std::uint32_t previous = sat_probsat::break_weight(p, 0);
        // A flip that breaks nothing has eps / eps = 1, and 1 to any power is 1, so its weight is
        // the full unit whatever cb and eps are.
        EXPECT_EQ(previous, std::uint32_t{1} << sat_probsat::weight_bits);
        for (std::uint64_t b = 1; b < 300; ++b) {
            const std::uint32_t weight = sat_probsat::break_weight(p, b);
            // For cb 2.06 and eps 0.9 one break gives (0.9 / 1.9)^2.06, about 0.2145 of the unit.
            // The comparison allows a difference of 1, so the weight need not round exactly as
            // std::pow and std::round do.
            const double exact = unit * std::pow(eps / (eps + static_cast<double>(b)), cb);
            EXPECT_NEAR(weight, std::max(1.0, std::round(exact)), 1.0) << "break " << b;
            // The lower bound keeps a variable with a very high break count possible to choose,
            // and a clause's weights from adding up to 0.
            EXPECT_GE(weight, 1u);
            // Not larger, and not strictly smaller: with cb 0 the weights are equal, and steep
            // ones stay at 1 once they reach it.
            EXPECT_LE(weight, previous);
            previous = weight;
        }
        // The second argument is the largest break count and not the table's length: 299 gives
        // entries 0 to 299, which the loop below reads in full.
        const zoq::vec<std::uint32_t> table = sat_probsat::break_weight_table(p, 299);
        for (std::uint64_t b = 0; b < 300; ++b)
            EXPECT_EQ(table.data()[b], sat_probsat::break_weight(p, b)) << "break " << b;
    }
}

// What solve_challenge answers to a hyperparameter text: null, or the
// message of the error it returns.  A refused text makes no report.
std::string answer_to(const std::string &text, std::vector<std::string> *saves = nullptr) {
    // Parsed before the solver is involved: text that is not a JSON object faults here and does
    // not come back as an answer.
    const zoq::json::object object = zoq::json::parse_object_or_fault(
        reinterpret_cast<const std::uint8_t *>(text.data()), text.size());
    instance challenge = generated_instance(1, 30, 4000);
    recorder host;
    const zoq_save_solution_table table = host.table();
    // Goes through the entry point that returns an error object instead of throwing, so the tests
    // see the message as a caller of the solver does.
    zoq_error *error = sat_probsat::solve_challenge(&challenge.abi(), &host, &table, &object);
    // Copied before the error is looked at, so the caller can see that a refusal saved nothing and
    // that an accepted text did.
    if (saves != nullptr) *saves = host.saves;
    if (error == nullptr) return "";
    // The message belongs to the error and is copied out before release gives the error up.
    std::string message = error->message;
    error->release(error);
    return message;
}

TEST(SatProbsatHyperparameters, RefusedWithTheKeyAndTheReason) {
    // The messages quote a number as it was written, such as 5.5e0 or 1e999, and not as it was
    // converted. Two texts do not fit their type at all: 1e999 is beyond the largest double and
    // 99999999999999999999999 beyond 64 bits, and both must be reported as out of range instead of
    // wrapping or becoming infinite.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"cbb": 2})",
         "hyperparameter \"cbb\" is not a hyperparameter of sat_probsat (its "
         "keys: cb, clause_pick, decimation, decimation_attempts, decimation_backtrack, "
         "decimation_backtrack_from, decimation_fraction, decimation_min_variables, "
         "decimation_noise, decimation_prefetch_min_variables, decimation_tolerance, "
         "decimation_trivial_survey, eps, flips_per_variable, remainder_flips_per_variable)"},
        {R"({"cb": "2"})", "hyperparameter \"cb\": expected a number, got a string"},
        {R"({"eps": null})", "hyperparameter \"eps\": expected a number, got null"},
        {R"({"cb": -0.5})", "hyperparameter \"cb\": -0.5 is out of range (takes [0, 10])"},
        {R"({"cb": 10.000001})",
         "hyperparameter \"cb\": 10.000001 is out of range (takes [0, 10])"},
        {R"({"eps": 0})", "hyperparameter \"eps\": 0 is out of range (takes [0.01, 100])"},
        {R"({"eps": 1e999})", "hyperparameter \"eps\": 1e999 is out of range (takes [0.01, 100])"},
        {R"({"flips_per_variable": 0})",
         "hyperparameter \"flips_per_variable\": 0 is out of range (takes [1, 1000000000])"},
        {R"({"flips_per_variable": 1000000001})",
         "hyperparameter \"flips_per_variable\": 1000000001 is out of range (takes [1, "
         "1000000000])"},
        {R"({"flips_per_variable": 99999999999999999999999})",
         "hyperparameter \"flips_per_variable\": 99999999999999999999999 is out of range "
         "(takes [1, 1000000000])"},
        {R"({"flips_per_variable": -5})",
         "hyperparameter \"flips_per_variable\": -5 is out of range (takes [1, 1000000000])"},
        {R"({"flips_per_variable": 5.5e0})",
         "hyperparameter \"flips_per_variable\": 5.5e0 is not a whole number (takes whole "
         "numbers in [1, 1000000000])"},
        {R"({"flips_per_variable": true})",
         "hyperparameter \"flips_per_variable\": expected a whole number, got a boolean"},
        {R"({"clause_pick": "random"})",
         "hyperparameter \"clause_pick\" takes \"rotating\" or \"uniform\""},
        {R"({"clause_pick": ["uniform"]})",
         "hyperparameter \"clause_pick\": expected a string, got an array"},
        {R"({"decimation": "sp"})", "hyperparameter \"decimation\" takes \"survey\" or \"none\""},
        {R"({"decimation": false})",
         "hyperparameter \"decimation\": expected a string, got a boolean"},
        {R"({"decimation_min_variables": 2147483649})",
         "hyperparameter \"decimation_min_variables\": 2147483649 is out of range (takes [0, "
         "2147483648])"},
        {R"({"decimation_min_variables": 0.5})",
         "hyperparameter \"decimation_min_variables\": 0.5 is not a whole number (takes whole "
         "numbers in [0, 2147483648])"},
        {R"({"decimation_attempts": 0})",
         "hyperparameter \"decimation_attempts\": 0 is out of range (takes [1, 1000])"},
        {R"({"decimation_fraction": 0})",
         "hyperparameter \"decimation_fraction\": 0 is out of range (takes [0.001, 0.5])"},
        {R"({"decimation_fraction": 0.51})",
         "hyperparameter \"decimation_fraction\": 0.51 is out of range (takes [0.001, 0.5])"},
        {R"({"decimation_noise": -0.01})",
         "hyperparameter \"decimation_noise\": -0.01 is out of range (takes [0, 1])"},
        {R"({"decimation_noise": 1.5})",
         "hyperparameter \"decimation_noise\": 1.5 is out of range (takes [0, 1])"},
        {R"({"decimation_tolerance": 0})",
         "hyperparameter \"decimation_tolerance\": 0 is out of range (takes [0.0001, 0.5])"},
        {R"({"decimation_trivial_survey": 0.95})",
         "hyperparameter \"decimation_trivial_survey\": 0.95 is out of range (takes [0.001, "
         "0.9])"},
        {R"({"decimation_backtrack": -1})",
         "hyperparameter \"decimation_backtrack\": -1 is out of range (takes [0, 10])"},
        {R"({"remainder_flips_per_variable": 0})",
         "hyperparameter \"remainder_flips_per_variable\": 0 is out of range (takes [1, "
         "1000000000])"},
        {R"({"remainder_flips_per_variable": "2000"})",
         "hyperparameter \"remainder_flips_per_variable\": expected a whole number, got a "
         "string"},
    };
    for (const auto &[text, message] : cases) {
        SCOPED_TRACE(text);
        std::vector<std::string> saves;
        EXPECT_EQ(answer_to(text, &saves), message);
        // A refusal has to come before the search starts; a single saved assignment would mean
        // that the solver ran with parameters it then rejected.
        EXPECT_TRUE(saves.empty());
    }
}

// The numbers as the nearest doubles and whole numbers exactly, a key given
// twice in either order, and keys that a message must show escaped and cut
// whole: each text with the message it is refused with, or, when accepted,
// the field it sets and the value.
TEST(SatProbsatHyperparameters, NumbersKeysAndRepeats) {
    // The key list is part of the expected text, so adding a hyperparameter means changing it here
    // and in the test above.
    const std::string known_keys =
        " is not a hyperparameter of sat_probsat (its keys: cb, clause_pick, decimation, "
        "decimation_attempts, decimation_backtrack, decimation_backtrack_from, "
        "decimation_fraction, decimation_min_variables, decimation_noise, "
        "decimation_prefetch_min_variables, decimation_tolerance, decimation_trivial_survey, "
        "eps, "
        "flips_per_variable, remainder_flips_per_variable)";
    const std::string k63(63, 'k');
    const struct {
        std::string text;
        std::string refused;  // empty: accepted
        // A pointer to the field that an accepted text sets. The real and the whole fields have
        // different types and so need a pointer each; an accepted row fills in one of them and
        // leaves the other null.
        double search_parameters::*real = nullptr;
        double real_value = 0;
        std::uint64_t search_parameters::*whole = nullptr;
        std::uint64_t whole_value = 0;
    } cases[] = {
        // Exactly 0.5 and 1.0 as the nearest doubles: the ends of the ranges.
        {R"({"decimation_fraction": 0.50000000000000005})", "",
         &search_parameters::decimation_fraction, 0.5},
        {R"({"decimation_noise": 1.00000000000000009})", "", &search_parameters::decimation_noise,
         1.0},
        // The nearest doubles lie above the ranges' ends.
        {R"({"cb": 10.000000000000001})",
         "hyperparameter \"cb\": 10.000000000000001 is out of range (takes [0, 10])"},
        {R"({"eps": 100.00000000000001})",
         "hyperparameter \"eps\": 100.00000000000001 is out of range (takes [0.01, 100])"},
        {R"({"eps": 0.01})", "", &search_parameters::eps, 0.01},
        {R"({"cb": 2.0600000000000000532907051820075})", "", &search_parameters::cb, 2.06},
        // -0 is 0, for whole and real keys alike; whole numbers in any notation.
        {R"({"decimation_min_variables": -0})", "", nullptr, 0,
         &search_parameters::decimation_min_variables, 0},
        {R"({"cb": -0})", "", &search_parameters::cb, 0.0},
        {R"({"flips_per_variable": 2.5e4})", "", nullptr, 0, &search_parameters::flips_per_variable,
         25000},
        {R"({"decimation_attempts": 1000.0})", "", nullptr, 0,
         &search_parameters::decimation_attempts, 1000},
        {R"({"decimation_attempts": 1000.0000000000000001})",
         "hyperparameter \"decimation_attempts\": 1000.0000000000000001 is not a whole number "
         "(takes whole numbers in [1, 1000])"},
        {R"({"flips_per_variable": -1e0})",
         "hyperparameter \"flips_per_variable\": -1e0 is out of range (takes [1, 1000000000])"},
        // A key given twice is refused in either order, and before any
        // value is looked at.
        {R"({"flips_per_variable": 0, "flips_per_variable": 20000})",
         "hyperparameter \"flips_per_variable\" is given more than once"},
        {R"({"flips_per_variable": 20000, "flips_per_variable": 0})",
         "hyperparameter \"flips_per_variable\" is given more than once"},
        {R"({"eps": 1, "cb": 1, "eps": 1})", "hyperparameter \"eps\" is given more than once"},
        // Keys are shown escaped: a NUL, control bytes (C0, DEL and C1),
        // quotes and backslashes.
        {R"({"cb\u0000": 1})", "hyperparameter \"cb\\u0000\"" + known_keys},
        {R"({"a\u001b[31m\u007f\u0085": 1})",
         "hyperparameter \"a\\u001B[31m\\u007F\\u0085\"" + known_keys},
        {R"({"q\"\\": 1})", "hyperparameter \"q\\\"\\\\\"" + known_keys},
        {"{\"caf\xc3\xa9\": 1}", "hyperparameter \"caf\xc3\xa9\"" + known_keys},
        // A key is cut at 64 bytes, before a character that would cross them.
        {"{\"" + k63 + "\xc3\xa9\": 1}", "hyperparameter \"" + k63 + "...\"" + known_keys},
        {"{\"" + k63 + "k\xc3\xa9\": 1}", "hyperparameter \"" + k63 + "k...\"" + known_keys},
        {"{\"" + k63 + "\\u0001\": 1}", "hyperparameter \"" + k63 + "\\u0001\"" + known_keys},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const zoq::json::object object = zoq::json::parse_object_or_fault(
            reinterpret_cast<const std::uint8_t *>(c.text.data()), c.text.size());
        // Reads the parameters without solving, since the converted values themselves are compared
        // and a solve would not show them.
        const sat_probsat::parameter_reading reading = sat_probsat::read_parameters(&object);
        EXPECT_EQ(std::string(reading.message), c.refused);
        if (!c.refused.empty()) continue;
        if (c.real != nullptr) {
            EXPECT_EQ(reading.parameters.*c.real, c.real_value);
            // Needed next to the comparison above because -0.0 == 0.0 is true: it is what notices
            // that "cb": -0 was stored with its sign.
            EXPECT_FALSE(std::signbit(reading.parameters.*c.real));
        }
        if (c.whole != nullptr) EXPECT_EQ(reading.parameters.*c.whole, c.whole_value);
    }
}

TEST(SatProbsatHyperparameters, AcceptedAtTheEndsOfTheirRanges) {
    for (const std::string text :
         {R"({})",
          R"({"cb": 0, "eps": 0.01, "flips_per_variable": 1})",
          R"({"cb": 10, "eps": 100, "flips_per_variable": 1000000000})",
          R"({"cb": 2.5e0, "eps": 0.9, "clause_pick": "uniform"})",
          R"({"flips_per_variable": 5e3})",
          R"({"cb": 0.000000000000000000000000000001})",
          R"({"decimation": "none", "decimation_fraction": 0.5})",
          R"({"decimation": "survey", "decimation_fraction": 0.001})",
          R"({"decimation_min_variables": 0, "decimation_attempts": 1})",
          R"({"decimation_attempts": 1000})",
          R"({"decimation_min_variables": 2147483648})",
          R"({"decimation_noise": 0, "remainder_flips_per_variable": 1})",
          R"({"decimation_noise": 1, "remainder_flips_per_variable": 1000000000})",
          R"({"decimation_backtrack": 0, "decimation_backtrack_from": 0})",
          R"({"decimation_backtrack": 10, "decimation_backtrack_from": 1000})",
          R"({"decimation_tolerance": 0.0001})",
          R"({"decimation_tolerance": 0.5})",
          R"({"decimation_trivial_survey": 0.001})",
          R"({"decimation_trivial_survey": 0.9})",
          R"({"decimation_prefetch_min_variables": 0})",
          R"({"decimation_prefetch_min_variables": 2147483648})"}) {
        SCOPED_TRACE(text);
        std::vector<std::string> saves;
        EXPECT_EQ(answer_to(text, &saves), "");
        // Shows that the accepted text led to a search that saved something. The instance has 30
        // variables, which keeps even the largest flip limits practical here.
        EXPECT_FALSE(saves.empty());
    }
}

TEST(SatProbsatHyperparameters, EachKeySetsItsParameter) {
    // The numbers all differ from one another, so a value stored in the wrong field shows. The
    // fractions are sums of powers of two, such as 0.375 = 1/4 + 1/8, and have exact doubles,
    // which is why plain equality is enough below.
    const std::string text =
        R"({"cb": 2.5, "eps": 1.5, "flips_per_variable": 7, "clause_pick": "uniform",
            "decimation": "none", "decimation_min_variables": 9, "decimation_fraction": 0.125,
            "decimation_attempts": 3, "decimation_noise": 0.25, "decimation_backtrack": 0.75,
            "decimation_backtrack_from": 5, "decimation_tolerance": 0.375,
            "decimation_prefetch_min_variables": 13, "decimation_trivial_survey": 0.625,
            "remainder_flips_per_variable": 11})";
    const zoq::json::object object = zoq::json::parse_object_or_fault(
        reinterpret_cast<const std::uint8_t *>(text.data()), text.size());
    const sat_probsat::parameter_reading reading = sat_probsat::read_parameters(&object);
    // Stops here if the text is refused, with the message that names the key, instead of reporting
    // each field as wrong.
    ASSERT_TRUE(reading.accepted()) << reading.message;
    const search_parameters &p = reading.parameters;
    EXPECT_EQ(p.cb, 2.5);
    EXPECT_EQ(p.eps, 1.5);
    EXPECT_EQ(p.flips_per_variable, 7u);
    EXPECT_EQ(p.pick, pick::uniform);
    EXPECT_EQ(p.decimation, search_parameters::decimation_kind::none);
    EXPECT_EQ(p.decimation_min_variables, 9u);
    EXPECT_EQ(p.decimation_fraction, 0.125);
    EXPECT_EQ(p.decimation_attempts, 3u);
    EXPECT_EQ(p.decimation_noise, 0.25);
    EXPECT_EQ(p.decimation_backtrack, 0.75);
    EXPECT_EQ(p.decimation_backtrack_from, 5u);
    EXPECT_EQ(p.decimation_tolerance, 0.375);
    EXPECT_EQ(p.decimation_prefetch_min_variables, 13u);
    EXPECT_EQ(p.decimation_trivial_survey, 0.625);
    EXPECT_EQ(p.remainder_flips_per_variable, 11u);
}

TEST(SatProbsatHyperparameters, TheyReachTheSearch) {
    // One flip per variable leaves a threshold instance unsolved.
    instance challenge = generated_instance(3, 300, 4200);
    search_parameters limited;
    // The limit is per variable: 300 variables at 1 flip each give the 300 flips expected below,
    // which shows that the walk used the whole limit and stopped there.
    limited.flips_per_variable = 1;
    limited.decimation = search_parameters::decimation_kind::none;
    const run_result result = run_probsat(challenge, limited);
    EXPECT_EQ(end_name(result.outcome.end), "exhausted");
    EXPECT_EQ(result.outcome.flips, 300u);

    // Below decimation_min_variables the walk takes the whole challenge at
    // once; at or above it, decimation runs first.
    instance small = generated_instance(0, 1000, 4200);
    search_parameters defaults, plain, forced;
    plain.decimation = search_parameters::decimation_kind::none;
    // Equal to the instance's variable count, so this tests the boundary itself: at the limit
    // decimation runs.
    forced.decimation_min_variables = 1000;
    const run_result by_default = run_probsat(small, defaults);
    // Equal saves and flips show that the default limit lies above 1000 variables, so decimation
    // was passed over without using up any of the walk's draws.
    EXPECT_EQ(by_default.saves, run_probsat(small, plain).saves);
    EXPECT_EQ(by_default.outcome.flips, run_probsat(small, plain).outcome.flips);
    // The flip count is the visible trace of decimation having run, as the walk then starts from
    // another formula or at least reports another walk's flips.
    EXPECT_NE(run_probsat(small, forced).outcome.flips, by_default.outcome.flips);
}

}  // namespace
