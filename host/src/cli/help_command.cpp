// zoq help (synopsis.cpp): the command's own usage, then the plug-in's help
// text.  The plug-in's help runs in a child process, as a solve does: what
// it does there (a fault while printing aborts it) ends only the child.
// `zoq help COMMAND` prints that command's usage, as `zoq COMMAND --help`.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/known_plugins.h"
#include "cli/name_suggestion.h"
#include "cli/options.h"
#include "cli/plugin_paths.h"
#include "cli/text_output.h"
#include "library/input_error.h"
#include "library/solve_run.h"
#include "library/text_forms.h"

namespace zoq_cli {
namespace {

// What --hyperparameters hands over, between the usage and the plug-in's
// own help, with what the plug-in says of the keys it reads.
std::string hyperparameters_note(const std::string &path) {
    const known_plugin *plugin = known_plugin_of_file(path);
    const std::string reads =
        plugin != nullptr ? std::string(plugin->name) + " " + plugin->hyperparameters + ".\n"
                          : "Which keys a plug-in reads, its help text below says.\n";
    return "Hyperparameters: --hyperparameters hands the plug-in a JSON object as it is\n"
           "written.  zoq evaluate checks the text once, with one call on the empty\n"
           "instance, and refuses a text the plug-in refuses before any run.\n" +
           reads;
}

struct help_options {
    std::optional<std::string> command;
    std::optional<std::string> plugin;
};

int run_command_help(const CLI::App &zoq, const std::string &name) {
    const std::vector<std::string> names = command_names(zoq);
    if (std::find(names.begin(), names.end(), name) == names.end())
        throw zoq_host::input_error("help: unknown command '" + zoq_host::escaped(name) +
                                    "': " + suggestion_text(name, names, "commands"));
    const CLI::App *command = zoq.get_subcommand(name);
    return write_text(stdout, command->help(zoq.get_name()), "the usage") ? exit_completed
                                                                          : exit_not_completed;
}

int run_help(const CLI::App &command, const help_options &options) {
    reject_extras(command, "help takes at most one command name");
    if (options.command) {
        if (options.plugin)
            throw zoq_host::input_error(
                "help COMMAND prints the command's usage, and takes no --plugin");
        return run_command_help(*command.get_parent(), *options.command);
    }
    const std::string path = plugin_path(options.plugin);
    const zoq_host::help_result help = zoq_host::help_isolated(path);
    // The parent's help, not this command's: make_help does not follow the
    // chosen subcommand as App::help does.
    const CLI::App &zoq = *command.get_parent();
    const std::string usage =
        zoq.get_formatter()->make_help(&zoq, zoq.get_name(), CLI::AppFormatMode::Normal);
    if (!write_text(stdout,
                    usage + hyperparameters_note(path) + "\nThe plug-in's help (" +
                        zoq_host::escaped(path) + "):\n" +
                        zoq_host::without_controls(help.output, true),
                    "the help text"))
        return exit_not_completed;
    if (!write_text(stderr, help.errors, "the plug-in's standard error")) return exit_not_completed;
    if (!help.completed) {
        std::fprintf(stderr, "zoq: the plug-in's help did not complete: the help process %s\n",
                     help.ended.c_str());
        return exit_not_completed;
    }
    return exit_completed;
}

}  // namespace

std::vector<std::string> command_names(const CLI::App &zoq) {
    std::vector<std::string> names;
    for (const CLI::App *command : zoq.get_subcommands([](const CLI::App *) { return true; }))
        names.push_back(command->get_name());
    return names;
}

void add_help_command(CLI::App &zoq, command_result &result) {
    CLI::App &command = add_command(
        zoq, "help",
        "print this usage and the plug-in's help text, or with COMMAND that command's usage");
    auto options = std::make_shared<help_options>();
    add_text_option(command, "command", options->command, "a command, whose usage to print");
    add_text_option(
        command, "--plugin", options->plugin,
        "the plug-in to load: a path or a plug-in name (default: this build's libzoq.so)");
    command.callback(
        [&command, options, &result] { result.exit_status = run_help(command, *options); });
}

}  // namespace zoq_cli
