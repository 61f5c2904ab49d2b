// `zoq report`'s two forms: tables for people, one JSON object for
// programs ({"configurations": [...], "comparisons": [...], "sweeps": [...]}).
#pragma once

#include <string>
#include <vector>

#include "report/configuration_summary.h"
#include "report/results_set.h"

namespace zoq_report {

std::string text_report(const results_set &set, const std::vector<configuration_summary> &summaries,
                        const std::vector<comparison> &comparisons);

std::string json_report(const results_set &set, const std::vector<configuration_summary> &summaries,
                        const std::vector<comparison> &comparisons);

}  // namespace zoq_report
