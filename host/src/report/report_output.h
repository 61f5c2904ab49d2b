// `zoq report`'s two forms: tables for people, one JSON object for programs
// ({"configurations", "instance_sets", "comparisons", "sweeps"}).
#pragma once

#include <string>
#include <vector>

#include "report/configuration_comparison.h"
#include "report/configuration_summary.h"
#include "report/results_set.h"

namespace zoq_report {

// Everything a report says, computed once.
struct report_contents {
    const results_set &set;
    std::vector<configuration_summary> summaries;
    std::vector<instance_pool> pools;
    std::vector<comparison> comparisons;
};

report_contents contents_of(const results_set &set);

std::string text_report(const report_contents &contents);

std::string json_report(const report_contents &contents);

}  // namespace zoq_report
