// What tells the configurations of a report apart, for labels and
// selections: the plug-in's or external solver's name, the hyperparameter
// values in clear, the track's values or the instance file, and the
// settings, each shown only where the configurations differ in it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "report/results_set.h"

namespace zoq_report {

// The value of a selectable key in a configuration: "plugin" (or
// "solver": the short name), "num_variables", "clause_ratio_permille",
// "instance" (the file's name) or a hyperparameter's key; absent where the
// configuration has none.
std::optional<nlohmann::json> configuration_value(const configuration &each,
                                                  const std::string &key);

struct label_part {
    std::string text;
    bool instance = false;  // names the instance (a pool's label leaves it out)
};

// Per configuration, the parts of its label: what differs between the
// configurations of the set, in a fixed order (name, hyperparameters,
// track values or instance, settings).  Empty when nothing differs.
std::vector<std::vector<label_part>> label_parts(const results_set &set);

// The parts joined by ", ", without the instance's when `with_instance` is
// false; `fallback` when nothing is left.
std::string label_text(const std::vector<label_part> &parts, bool with_instance,
                       const std::string &fallback);

}  // namespace zoq_report
