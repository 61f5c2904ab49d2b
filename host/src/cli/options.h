// Option helpers that the `zoq` subcommands share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "library/text_forms.h"

namespace zoq_cli {

// A subcommand that takes its own arguments as they come: CLI11 leaves
// unknown options and surplus positional arguments to the command, which
// names them in the command's own words (see reject_extras).
CLI::App &add_command(CLI::App &zoq, const std::string &name, const std::string &description);

// An option that takes one text value, given at most once; `value` stays
// empty when the command line does not give it.  The command reads the text
// itself (in its own words when it is bad); --help shows the kind of value
// the command reads from it (INT, UINT, FLOAT, SIZE, SEED, K/M; TEXT for
// the rest).
CLI::Option *add_text_option(CLI::App &command, const std::string &name,
                             std::optional<std::string> &value, const std::string &description);

// The instance options of a command that solves one instance: the DIMACS
// file (positional), --track and --seed.
void add_instance_options(CLI::App &command, std::optional<std::string> &file,
                          std::optional<std::string> &track, std::optional<std::string> &seed);

// --hyperparameters, as every command that runs the plug-in's solve takes it.
void add_hyperparameters_option(CLI::App &command, std::optional<std::string> &text);

// Raises zoq_host::input_error for the first argument CLI11 did not take:
// "unknown option --NAME" for an option, `surplus` for a positional one.
void reject_extras(const CLI::App &command, const std::string &surplus);

// The fuel budget when the command line gives none: the largest.
constexpr std::int64_t default_fuel_budget = INT64_MAX;

// --fuel's value, a signed 64-bit decimal number, or default_fuel_budget
// when it is not given.
std::int64_t fuel_option(const std::optional<std::string> &text);

// What --seed takes, for the commands' --help.
inline constexpr char seed_option_description[] =
    "64 hex digits, seed byte 0 first, or a decimal number N below 2^64: N's 8 bytes "
    "little-endian, then 24 zero bytes (default all zero)";

// --seed's value (zoq_host::parse_seed), or the all-zero seed when it is
// not given.
zoq_host::seed_bytes seed_option(const std::optional<std::string> &text);

}  // namespace zoq_cli
