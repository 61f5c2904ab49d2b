// The hyperparameter text of an evaluation, checked once before any run.
//
// Every run hands the plug-in the same text, so a text the plug-in refuses
// fails every run alike; one isolated call on the empty instance (no
// variables, no clauses) finds that out before the first run, and the
// command refuses the text with the plug-in's own words.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zoq_cli {

// Raises zoq_host::input_error, naming --hyperparameters and quoting the
// plug-in's error and fault report, when the call on the empty instance does
// not return normally; zoq_host::plugin_load_error when the plug-in cannot
// be loaded.
// The call is held to the runs' memory limit, not to their time limit: a
// short limit would refuse a good text for the time a process takes to
// start.
void check_hyperparameters(const std::string &plugin_path, const std::string &text,
                           std::optional<std::uint64_t> memory_limit);

}  // namespace zoq_cli
