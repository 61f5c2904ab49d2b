// Option helpers that the `zoq` subcommands share.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "text_forms.h"

namespace zoq_cli {

// A subcommand that takes its own arguments as they come: CLI11 leaves
// unknown options and surplus positional arguments to the command, which
// names them in the command's own words (see reject_extras).
CLI::App &add_command(CLI::App &zoq, const std::string &name, const std::string &description);

// An option that takes one text value, given at most once.
CLI::Option *add_text_option(CLI::App &command, const std::string &name, std::string &value,
                             const std::string &description);

// The value of an option added with add_text_option, or nullopt when the
// command line does not give it.
std::optional<std::string> given(const CLI::Option *option, const std::string &value);

// Raises zoq_host::input_error for the first argument CLI11 did not take:
// "unknown option --NAME" for an option, `surplus` for a positional one.
void reject_extras(const CLI::App &command, const std::string &surplus);

// Writes all of `text` to `stream` and flushes it.  When that fails, says
// so on standard error, naming `what`, and returns false.
bool write_text(std::FILE *stream, const std::string &text, const char *what);

// The memory limit of a solve when the command line gives none: a quarter
// of physical memory, in whole MiB.
std::uint64_t default_memory_limit();

// --seed's value, or the all-zero seed when it is not given.
zoq_host::seed_bytes seed_option(const std::optional<std::string> &text);

// The plug-in a command loads: --plugin, or the libzoq.so of the build tree
// this executable belongs to.
std::string plugin_path(const std::optional<std::string> &chosen);

// The same for the profiling build, libzoq_profile.so.
std::string profile_plugin_path(const std::optional<std::string> &chosen);

}  // namespace zoq_cli
