/*
 * Compares pairs of configurations that differ only in their plug-in hash, their hyperparameters
 * hash or both. compare picks the pairs, matches their runs by key and tests how often just one
 * side solved a run; add_run_length_tests then compares the fuel of the matched runs. Runs found
 * on one side only are left out of both steps. A comparison refers to its configurations by index
 * into the set, so it is meaningful only together with that set.
 */
#include "report/configuration_comparison.h"

#include <cmath>

namespace zoq_report {
namespace {

// The fields two configurations may differ in and still be compared.
constexpr const char *compared_fields[] = {"plugin_hash", "hyperparameters_hash"};

// The fuel to solve of a run, if the run's outcome places it: an unsolved
// run is beyond every solved one (infinity), a solved one of unknown fuel
// has no place.
std::optional<double> fuel_to_solve(const recorded_run &run) {
    // Tested first, so fuel recorded for an unsolved run is not used.
    if (!run.satisfied) return INFINITY;
    if (run.fuel_used) return static_cast<double>(*run.fuel_used);
    return std::nullopt;
}

void add_run_length_tests(comparison &pair, const configuration &first,
                          const configuration &second) {
    std::vector<double> first_solved, second_solved;
    std::uint64_t first_unsolved = 0, second_unsolved = 0;
    for (const auto &[run, outcome] : first.runs) {
        const auto other = second.runs.find(run);
        if (other == second.runs.end()) continue;
        const std::optional<double> a = fuel_to_solve(outcome), b = fuel_to_solve(other->second);
        // The run is dropped from both sides, so both samples cover the same runs. fuel_paired can
        // therefore be smaller than the paired count of compare.
        if (!a || !b) continue;
        ++pair.fuel_paired;
        if (std::isinf(*a))
            ++first_unsolved;
        else
            first_solved.push_back(*a);
        if (std::isinf(*b))
            ++second_unsolved;
        else
            second_solved.push_back(*b);
        // Each comparison adds 0 or 1. A run solved with 5000 fuel beats an unsolved one, and two
        // unsolved runs tie because infinity equals infinity.
        pair.first_faster += *a < *b;
        pair.second_faster += *b < *a;
        pair.ties += *a == *b;
    }
    pair.log_rank = log_rank_test(std::move(first_solved), first_unsolved, std::move(second_solved),
                                  second_unsolved);
    // A sign test needs only the wins of each side, the same calculation as McNemar's exact test
    // on two discordant counts; ties do not enter.
    pair.sign_p_value = mcnemar_exact_p(pair.first_faster, pair.second_faster);
}

}  // namespace

std::vector<comparison> compare(const results_set &set) {
    std::vector<comparison> made;
    for (std::size_t a = 0; a < set.configurations.size(); ++a) {
        // Starting after a takes each pair once and never pairs a configuration with itself.
        for (std::size_t b = a + 1; b < set.configurations.size(); ++b) {
            const configuration &first = set.configurations[a];
            const configuration &second = set.configurations[b];
            // Values of one range share the identity: pair equal tracks only.
            // Files are told apart by their hash, which the identity holds.
            if (first.swept_key && first.instance != second.instance) continue;
            // Copies, because the compared keys are erased from them below.
            nlohmann::json first_rest = first.identity, second_rest = second.identity;
            comparison pair;
            pair.first = a;
            pair.second = b;
            for (const char *key : compared_fields) {
                // A missing key reads as null, so a key absent on both sides counts as equal.
                if (first_rest.value(key, nlohmann::json()) !=
                    second_rest.value(key, nlohmann::json()))
                    pair.differ_in.push_back(key == std::string("plugin_hash") ? "plug-in"
                                                                               : "hyperparameters");
                first_rest.erase(key);
                second_rest.erase(key);
            }
            // With the compared keys erased, whatever is left must be equal; otherwise a
            // difference in results could come from something else.
            if (pair.differ_in.empty() || first_rest != second_rest) continue;
            std::uint64_t first_solved = 0, second_solved = 0;
            for (const auto &[run, outcome] : first.runs) {
                const auto other = second.runs.find(run);
                if (other == second.runs.end()) continue;
                ++pair.paired;
                first_solved += outcome.satisfied;
                second_solved += other->second.satisfied;
                // If the first side solves 7 of 10 shared runs, the second 5 and both together 4,
                // only_first is 3 and only_second is 1, with fractions 0.7 and 0.5.
                pair.only_first += outcome.satisfied && !other->second.satisfied;
                pair.only_second += !outcome.satisfied && other->second.satisfied;
            }
            // Without shared runs the fractions stay as they were initialised, which avoids
            // dividing by zero.
            if (pair.paired) {
                pair.first_fraction =
                    static_cast<double>(first_solved) / static_cast<double>(pair.paired);
                pair.second_fraction =
                    static_cast<double>(second_solved) / static_cast<double>(pair.paired);
            }
            pair.p_value = mcnemar_exact_p(pair.only_first, pair.only_second);
            pair.significant = pair.p_value < 0.05;
            add_run_length_tests(pair, first, second);
            made.push_back(pair);
        }
    }
    return made;
}

}  // namespace zoq_report
