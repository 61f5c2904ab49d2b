// What `zoq report` says about each configuration, and about pairs of
// configurations that differ only in the plug-in or the hyperparameters.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "report/results_set.h"
#include "report/run_statistics.h"

namespace zoq_report {

struct quantiles {
    std::int64_t min = 0, median = 0, p90 = 0, max = 0;
};

struct configuration_summary {
    std::string label;  // the instance, and what tells it from the others
    std::uint64_t recorded = 0, missing = 0, solved = 0;
    double solved_fraction = 0;
    interval solved_interval;
    std::optional<quantiles> fuel_of_solved;  // none solved: absent
    double seconds_median = 0, seconds_max = 0;
    std::optional<std::int64_t> peak_memory;
    std::map<std::string, std::uint64_t> statuses;
    // The fuel used by each solved run, sorted (for the run-length plot).
    std::vector<std::int64_t> solved_fuel;
};

struct comparison {
    std::size_t first = 0, second = 0;  // configuration indices
    std::vector<std::string> differ_in;
    std::uint64_t paired = 0;                        // runs recorded in both
    double first_fraction = 0, second_fraction = 0;  // over the paired runs
    std::uint64_t only_first = 0, only_second = 0;   // solved by one of them only
    double p_value = 1;
    bool significant = false;  // at the 5 % level
};

inline constexpr const char *comparison_test_name =
    "exact McNemar test (two-sided) on the paired runs";

std::vector<configuration_summary> summarize(const results_set &set);

// Every pair of configurations of one instance, seed, run count, fuel and
// limits whose plug-ins or hyperparameters differ.  Their run i has the same
// seed and instance, so the runs pair up, and the test asks whether the
// runs solved by only one side lean to one side more than chance would.
std::vector<comparison> compare(const results_set &set);

}  // namespace zoq_report
