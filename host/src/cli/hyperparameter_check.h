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
// The call is held to the runs' limits.  A call that runs past the time
// limit says nothing about the text (a short limit may not cover a
// process's start, and the runs meet the limit on their own), so only a
// call that ends otherwise than normally or by the time limit refuses it.
void check_hyperparameters(const std::string &plugin_path, const std::string &text,
                           std::optional<std::uint64_t> memory_limit,
                           std::optional<double> time_limit_seconds);

}  // namespace zoq_cli
