// `--select KEY=VALUE[,VALUE...]`: the configurations a report keeps.  A
// key is "plugin" (or "solver": the short name), "num_variables",
// "clause_ratio_permille", "instance" (the file's name) or a
// hyperparameter's key; a value is a JSON scalar as written (2.3 and 2.30
// are one number) or else a text.  A configuration is kept when, for every
// selection, its value is one of the listed.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "report/results_set.h"

namespace zoq_report {

struct selection {
    std::string key;
    std::vector<nlohmann::json> values;
};

// Raises zoq_host::input_error for text that is not KEY=VALUE[,VALUE...].
selection parse_selection(const std::string &text);

// Raises zoq_host::input_error for a key no configuration has (naming the
// keys there are) and when no configuration is left.
results_set selected(const results_set &set, const std::vector<selection> &selections);

}  // namespace zoq_report
