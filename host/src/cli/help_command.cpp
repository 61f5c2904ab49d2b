// zoq help (synopsis.cpp): the command's own usage, then the plug-in's help
// text.  The plug-in's help runs in a child process, as a solve does: what
// it does there (a fault while printing aborts it) ends only the child.
#include <memory>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/known_plugins.h"
#include "cli/options.h"
#include "cli/plugin_paths.h"
#include "cli/text_output.h"
#include "library/solve_run.h"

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
    std::optional<std::string> plugin;
};

int run_help(const CLI::App &command, const help_options &options) {
    reject_extras(command, "help takes no argument");
    const std::string path = plugin_path(options.plugin);
    const zoq_host::help_result help = zoq_host::help_isolated(path);
    // The parent's help, not this command's: make_help does not follow the
    // chosen subcommand as App::help does.
    const CLI::App &zoq = *command.get_parent();
    const std::string usage =
        zoq.get_formatter()->make_help(&zoq, zoq.get_name(), CLI::AppFormatMode::Normal);
    if (!write_text(stdout,
                    usage + hyperparameters_note(path) + "\nThe plug-in's help (" + path + "):\n" +
                        help.output,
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

void add_help_command(CLI::App &zoq, command_result &result) {
    CLI::App &command = add_command(zoq, "help", "print this usage and the plug-in's help text");
    auto options = std::make_shared<help_options>();
    add_text_option(
        command, "--plugin", options->plugin,
        "the plug-in to load: a path or a plug-in name (default: this build's libzoq.so)");
    command.callback(
        [&command, options, &result] { result.exit_status = run_help(command, *options); });
}

}  // namespace zoq_cli
