// Option helpers that the `zoq` subcommands share.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "cnf_formula.h"
#include "text_forms.h"

namespace zoq_cli {

// A subcommand that takes its own arguments as they come: CLI11 leaves
// unknown options and surplus positional arguments to the command, which
// names them in the command's own words (see reject_extras).
CLI::App &add_command(CLI::App &zoq, const std::string &name, const std::string &description);

// An option that takes one text value, given at most once; `value` stays
// empty when the command line does not give it.
void add_text_option(CLI::App &command, const std::string &name, std::optional<std::string> &value,
                     const std::string &description);

// The instance options of a command that solves one instance: the DIMACS
// file (positional), --track and --seed.
void add_instance_options(CLI::App &command, std::optional<std::string> &file,
                          std::optional<std::string> &track, std::optional<std::string> &seed);

// --hyperparameters, as every command that runs the plug-in's solve takes it.
void add_hyperparameters_option(CLI::App &command, std::optional<std::string> &text);

// Raises zoq_host::input_error for the first argument CLI11 did not take:
// "unknown option --NAME" for an option, `surplus` for a positional one.
void reject_extras(const CLI::App &command, const std::string &surplus);

// Writes all of `text` to `stream` and flushes it.  When that fails, says
// so on standard error, naming `what`, and returns false.
bool write_text(std::FILE *stream, const std::string &text, const char *what);

// The machine's physical memory in bytes, or 1 GiB when the system does not
// say.
std::uint64_t physical_memory_bytes();

// The memory limit of a solve when the command line gives none: a quarter
// of physical memory, in whole MiB.
std::uint64_t default_memory_limit();

// The fuel budget when the command line gives none: the largest.
constexpr std::int64_t default_fuel_budget = INT64_MAX;

// --fuel's value, a signed 64-bit decimal number, or default_fuel_budget
// when it is not given.
std::int64_t fuel_option(const std::optional<std::string> &text);

// The instance a command solves: a DIMACS file or --track, exactly one of
// them (`command` names the command in the message when not).
struct instance_choice {
    std::optional<std::string> file;
    std::optional<std::string> track;
};
instance_choice choose_instance(const std::string &command, std::optional<std::string> file,
                                std::optional<std::string> track);

// The file read, or the track's instance generated from `seed`, held to
// `memory_limit` bytes.
zoq_host::cnf_formula load_instance(const instance_choice &instance,
                                    const zoq_host::seed_bytes &seed, std::uint64_t memory_limit);

// --seed's value, or the all-zero seed when it is not given.
zoq_host::seed_bytes seed_option(const std::optional<std::string> &text);

// The plug-in a command loads: --plugin, or the libzoq.so of the build tree
// this executable belongs to.
std::string plugin_path(const std::optional<std::string> &chosen);

// The same for the profiling build, libzoq_profile.so.
std::string profile_plugin_path(const std::optional<std::string> &chosen);

}  // namespace zoq_cli
