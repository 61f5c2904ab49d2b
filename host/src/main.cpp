// zoq: the reference host's command line.  Generates instances, solves them
// through the plug-in in a child process, and prints the plug-in's help.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "input_error.h"
#include "plugin_library.h"

namespace {

constexpr int input_error_status = 2;

constexpr char usage[] =
    "usage:\n"
    "  zoq generate --track num_variables=N,clause_ratio_permille=R [--seed HEX]\n"
    "      print a generated instance as DIMACS CNF\n"
    "  zoq solve (FILE.cnf | --track T) [--seed HEX] [--fuel N] [--hyperparameters JSON]\n"
    "            [--plugin PATH] [--json]\n"
    "      solve one instance through the plug-in, in a child process, and check every\n"
    "      reported assignment; --json prints one JSON object\n"
    "  zoq help [--plugin PATH]\n"
    "      print the plug-in's help text\n"
    "\n"
    "HEX is 64 hex digits, seed byte 0 first (default all zero).  --fuel stores the\n"
    "budget into the plug-in's __fuel_remaining (default 9223372036854775807, no\n"
    "practical limit).  The default plug-in is the libzoq.so of the build tree this\n"
    "command belongs to.\n";

}  // namespace

int main(int argc, char **argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.empty() || arguments.front() == "--help" || arguments.front() == "-h") {
        std::fputs(usage, arguments.empty() ? stderr : stdout);
        return arguments.empty() ? input_error_status : 0;
    }
    const std::string command = arguments.front();
    const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    try {
        if (command == "generate") return zoq_cli::generate_command(rest);
        if (command == "solve") return zoq_cli::solve_command(rest);
        if (command == "help") return zoq_cli::help_command(rest);
        std::fprintf(stderr, "zoq: unknown command '%s'\n\n%s", command.c_str(), usage);
        return input_error_status;
    } catch (const zoq_host::input_error &error) {
        std::fprintf(stderr, "zoq: %s\n", error.what());
        return input_error_status;
    } catch (const zoq_host::plugin_load_error &error) {
        std::fprintf(stderr, "zoq: %s\n", error.what());
        return input_error_status;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "zoq: %s\n", error.what());
        return 1;
    }
}
