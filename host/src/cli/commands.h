// The `zoq` subcommands.  Each returns the process's exit status and
// raises zoq_host::input_error (status 2) for bad arguments or input.
#pragma once

#include <string>
#include <vector>

namespace zoq_cli {

int generate_command(const std::vector<std::string> &arguments);
int solve_command(const std::vector<std::string> &arguments);
int help_command(const std::vector<std::string> &arguments);

}  // namespace zoq_cli
