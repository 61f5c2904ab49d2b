// zoq: the reference host's command line.  Generates instances, solves them
// through the plug-in in a child process, and prints the plug-in's help.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include <CLI/CLI.hpp>

#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/known_plugins.h"
#include "cli/name_suggestion.h"
#include "cli/synopsis.h"
#include "cli/text_output.h"
#include "cli/version_text.h"
#include "library/decompression.h"
#include "library/input_error.h"
#include "library/plugin_library.h"
#include "library/text_forms.h"

namespace {

// The status for input the user has to correct: an empty command line, a parse error, an unknown
// command, an input_error or a plug-in that does not load.
constexpr int input_error_status = zoq_cli::exit_bad_input;

// The footer comes in two halves because main puts the command synopses, which are built at run
// time, between them.
constexpr char footer_head[] =
    "Run 'zoq COMMAND --help' or 'zoq help COMMAND' for a command's options.\n"
    "\n";

constexpr char footer_notes[] =
    "\n"
    "SEED is 64 hex digits, seed byte 0 first, or a decimal number N below 2^64,\n"
    "which stands for N's 8 bytes little-endian then 24 zero bytes (--seed 1 is\n"
    "0100...00); the default is all zero.  --fuel stores the budget into the\n"
    "plug-in's __fuel_remaining (default 9223372036854775807, no practical limit).\n"
    "--memory-limit bounds the bytes a solve may hold (default a quarter of\n"
    "physical memory); --time-limit ends it after that many seconds (no default).\n"
    "FILE.cnf may be - for standard input, and may be compressed: its first bytes\n"
    "tell the format, whatever its name.  The default plug-in is the libzoq.so of\n"
    "the build tree this command belongs to, or of its installed prefix\n"
    "(PREFIX/lib/zoq/ beside PREFIX/bin/zoq); --plugin takes a path or the name of\n"
    "a plug-in of the build.\n"
    "\n";

}  // namespace

// Registers the subcommands, parses, and turns the way parsing ends into an exit status. Nothing
// happens between a successful parse and the final return, so the chosen command does its work
// inside zoq.parse, and its exceptions arrive at the handlers below together with those of the
// parser.
int main(int argc, char **argv) {
    CLI::App zoq("zoq: the reference host of the zoq solver plug-in", "zoq");
    zoq.get_formatter()->label("Usage", "usage");
    zoq.require_subcommand(1);
    // Unknown commands reach main as extras, to be named in zoq's own words.
    zoq.allow_extras();
    zoq.set_version_flag("--version", zoq_cli::version_text,
                         "print the version, and the default plug-in with its content hash");

    // Handed to each add function by reference before the parse and read after it, so it has to
    // live in main's scope around both.
    zoq_cli::command_result result;
    zoq_cli::add_generate_command(zoq, result);
    zoq_cli::add_solve_command(zoq, result);
    zoq_cli::add_help_command(zoq, result);
    zoq_cli::add_profile_command(zoq, result);
    zoq_cli::add_evaluate_command(zoq, result);
    zoq_cli::add_report_command(zoq, result);
    // After the subcommands, which would otherwise inherit it.
    zoq.footer(footer_head + zoq_cli::command_synopses() + footer_notes +
               "This build reads compressed instance files: " + zoq_host::supported_compressions() +
               "\n\n" + zoq_cli::known_plugins_text() + zoq_cli::exit_status_table);

    // A bare "zoq" prints the same help as --help, but to stderr and with the bad-input status, so
    // that a script does not take it for success.
    if (argc < 2) {
        std::fputs(zoq.help().c_str(), stderr);
        return input_error_status;
    }
    // Order matters in the handlers: CLI11 derives its help and version signals from ParseError,
    // so they must be caught before it, or a plain --help would be reported as an error.
    try {
        zoq.parse(argc, argv);
    } catch (const CLI::CallForHelp &) {
        // Help that could not be written, to a full disk for instance, ends as not completed
        // instead of as success.
        return zoq_cli::write_text(stdout, zoq.help(), "the usage") ? zoq_cli::exit_completed
                                                                    : zoq_cli::exit_not_completed;
    } catch (const CLI::CallForAllHelp &) {
        return zoq_cli::write_text(stdout, zoq.help("", CLI::AppFormatMode::All), "the usage")
                   ? zoq_cli::exit_completed
                   : zoq_cli::exit_not_completed;
    } catch (const CLI::CallForVersion &version) {
        return zoq_cli::write_text(stdout, version.what(), "the version")
                   ? zoq_cli::exit_completed
                   : zoq_cli::exit_not_completed;
    } catch (const CLI::ParseError &error) {
        // No subcommand matched but words are left over, so the first of them is taken as the
        // mistyped command: "zoq slove a.cnf" leaves "slove" and "a.cnf", and "slove" is named.
        // Other parse errors fall through to CLI11's own message.
        if (zoq.get_subcommands().empty() && !zoq.remaining().empty()) {
            const std::string given = zoq.remaining().front();
            std::fprintf(
                stderr, "zoq: unknown command '%s': %s (zoq --help for their usage)\n",
                zoq_host::escaped(given).c_str(),
                zoq_cli::suggestion_text(given, zoq_cli::command_names(zoq), "commands").c_str());
            return input_error_status;
        }
        std::fprintf(stderr, "zoq: %s\n", zoq_host::without_controls(error.what()).c_str());
        return input_error_status;
    } catch (const zoq_host::input_error &error) {
        std::fprintf(stderr, "zoq: %s\n", zoq_host::without_controls(error.what()).c_str());
        std::string_view details = error.details();
        // Splits the details at newlines before cleaning them, since without_controls would write
        // a newline as \x0A. For "a\nb" the first pass prints "a" and drops two bytes; the second
        // finds no newline, so end is clamped to the size, 1, and "b" is printed. The clamp in
        // remove_prefix keeps it from passing the end of the view.
        while (!details.empty()) {
            const std::size_t end = std::min(details.find('\n'), details.size());
            std::fprintf(stderr, "%s\n",
                         zoq_host::without_controls(details.substr(0, end)).c_str());
            details.remove_prefix(std::min(end + 1, details.size()));
        }
        return input_error_status;
    } catch (const zoq_host::plugin_load_error &error) {
        std::fprintf(stderr, "zoq: %s\n", zoq_host::without_controls(error.what()).c_str());
        // A plug-in that does not load, or that exports no profile table when one is asked for,
        // counts as bad input and not as an unfinished run.
        return input_error_status;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "zoq: %s\n", zoq_host::without_controls(error.what()).c_str());
        // Whatever else went wrong, such as the std::runtime_error of a profile that cannot be
        // read back, means that the command did not complete.
        return zoq_cli::exit_not_completed;
    }
    return result.exit_status;
}
