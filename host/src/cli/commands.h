// The `zoq` subcommands.  main() builds one CLI::App; each subcommand
// registers itself on it from its own file, with its options and a callback
// that runs the command once the whole command line has parsed.
//
// A callback stores the process's exit status in the command_result it was
// given, and raises zoq_host::input_error (status 2) for bad arguments or
// input.  A new subcommand adds one `add_NAME_command` here and one file.
#pragma once

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace zoq_cli {

struct command_result {
    int exit_status = 0;
};

void add_evaluate_command(CLI::App &zoq, command_result &result);
void add_report_command(CLI::App &zoq, command_result &result);
void add_generate_command(CLI::App &zoq, command_result &result);
void add_solve_command(CLI::App &zoq, command_result &result);
void add_help_command(CLI::App &zoq, command_result &result);
void add_profile_command(CLI::App &zoq, command_result &result);

// The names of zoq's commands, in the order `zoq --help` lists them.
std::vector<std::string> command_names(const CLI::App &zoq);

}  // namespace zoq_cli
