/*
 * Finds the pairs of configurations that may fairly be compared and fills in their paired
 * statistics. Copies of both identities are stripped of the fields that are allowed to differ, and
 * what remains must be equal. The runs of an accepted pair are then matched by their key, once for
 * the solved counts and once for the run lengths. The second pass can use fewer runs, since it
 * also needs both lengths.
 */
#include "report/configuration_comparison.h"

#include <cmath>

namespace zoq_report {
namespace {

// Erases `keys` from both identities: true when they differ in one.  Two
// configurations may differ in what says which solver ran and how, and
// still be compared (a plug-in's fuel budget is left out only beside an
// external solver, which has none).
bool erase_differing(nlohmann::json &first, nlohmann::json &second,
                     const std::initializer_list<const char *> &keys) {
    // A missing key reads as null, so a field absent on both sides does not count as a difference.
    // Each key has to be compared before it is erased, and the loop goes on after a difference so
    // that all the keys are removed.
    bool differ = false;
    for (const char *key : keys) {
        differ |= first.value(key, nlohmann::json()) != second.value(key, nlohmann::json());
        first.erase(key);
        second.erase(key);
    }
    return differ;
}

// Fills the length fields of a pair that `compare` has already accepted. The log-rank test gets
// the two sides as separate groups, while the sign test uses which side won each matched run.
void add_run_length_tests(comparison &pair, const configuration &first, const configuration &second,
                          measure by) {
    std::vector<double> first_solved, second_solved;
    std::uint64_t first_unsolved = 0, second_unsolved = 0;
    for (const auto &[run, outcome] : first.runs) {
        const auto other = second.runs.find(run);
        if (other == second.runs.end()) continue;
        const std::optional<double> a = length_to_solve(outcome, by),
                                    b = length_to_solve(other->second, by);
        // A run with an unknown length on either side is left out for both, so `fuel_paired` may
        // be lower than `paired`.
        if (!a || !b) continue;
        ++pair.fuel_paired;
        // Infinity marks an unsolved run; such runs go to the log-rank test as a count and not
        // among the lengths.
        if (std::isinf(*a))
            ++first_unsolved;
        else
            first_solved.push_back(*a);
        if (std::isinf(*b))
            ++second_unsolved;
        else
            second_solved.push_back(*b);
        // Infinity compares above every finite length and equal to itself. Lengths of 40 and
        // infinity count for the first side, and two infinities are a tie.
        pair.first_faster += *a < *b;
        pair.second_faster += *b < *a;
        pair.ties += *a == *b;
    }
    pair.log_rank = log_rank_test(std::move(first_solved), first_unsolved, std::move(second_solved),
                                  second_unsolved);
    // The sign test is the same exact binomial calculation as McNemar's, applied to wins, with
    // ties left out. Wins of 8 against 2 give p = 112/1024, about 0.11.
    pair.sign_p_value = mcnemar_exact_p(pair.first_faster, pair.second_faster);
}

}  // namespace

std::string log_rank_test_name(measure by) {
    return "log-rank test on " + std::string(measure_name(by)) +
           " to solve (unsolved runs censored at the budget)";
}

std::string sign_test_name(measure by) {
    return "exact sign test (two-sided) on the paired runs' " + std::string(measure_name(by)) +
           " to solve";
}

std::vector<comparison> compare(const results_set &set, measure by) {
    std::vector<comparison> made;
    for (std::size_t a = 0; a < set.configurations.size(); ++a) {
        // Starting at a + 1 visits each pair once and never sets a configuration against itself.
        for (std::size_t b = a + 1; b < set.configurations.size(); ++b) {
            const configuration &first = set.configurations[a];
            const configuration &second = set.configurations[b];
            // Files are told apart by their hash and tracks by their
            // values, which the identity holds.
            nlohmann::json first_rest = first.identity, second_rest = second.identity;
            comparison pair;
            pair.first = a;
            pair.second = b;
            // The call also erases the keys from both copies, so it must run before the remaining
            // identities are compared.
            if (erase_differing(
                    first_rest, second_rest,
                    {"plugin_hash", "plugin_name", "solver", "solver_name", "solver_hash"}))
                pair.differ_in.push_back(first.external || second.external ? "solver" : "plug-in");
            if (erase_differing(first_rest, second_rest,
                                {"hyperparameters_hash", "hyperparameters", "sweep_point"}))
                pair.differ_in.push_back("hyperparameters");
            // Two plug-ins, or two external solvers, keep the field and must agree on it.
            if (first.external != second.external) {
                first_rest.erase("fuel");
                second_rest.erase("fuel");
            }
            // The version of the format is not the evaluation's.
            first_rest.erase("zoq_evaluate");
            second_rest.erase("zoq_evaluate");
            // Drops pairs with no permitted difference as well as pairs that also differ
            // elsewhere, for example in the seed, where the runs would not match.
            if (pair.differ_in.empty() || first_rest != second_rest) continue;
            std::uint64_t first_solved = 0, second_solved = 0;
            for (const auto &[run, outcome] : first.runs) {
                const auto other = second.runs.find(run);
                if (other == second.runs.end()) continue;
                ++pair.paired;
                first_solved += outcome.satisfied;
                second_solved += other->second.satisfied;
                // Runs that both or neither solved do not enter the McNemar test; only these
                // one-sided counts do.
                pair.only_first += outcome.satisfied && !other->second.satisfied;
                pair.only_second += !outcome.satisfied && other->second.satisfied;
            }
            // Without a shared run the fractions stay absent instead of dividing by zero.
            if (pair.paired) {
                pair.first_fraction =
                    static_cast<double>(first_solved) / static_cast<double>(pair.paired);
                pair.second_fraction =
                    static_cast<double>(second_solved) / static_cast<double>(pair.paired);
            }
            pair.p_value = mcnemar_exact_p(pair.only_first, pair.only_second);
            // With 5 runs solved by one side only and 0 by the other, p is 0.0625 and not
            // significant; 6 against 0 gives 0.03125, which is.
            pair.significant = pair.p_value < 0.05;
            add_run_length_tests(pair, first, second, by);
            made.push_back(pair);
        }
    }
    return made;
}

}  // namespace zoq_report
