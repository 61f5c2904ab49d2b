// zoq help [--plugin PATH]: the plug-in's own help text.
#include <memory>
#include <string>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "plugin_library.h"

namespace zoq_cli {
namespace {

struct help_options {
    std::string plugin;
    CLI::Option *plugin_option = nullptr;
};

int run_help(const CLI::App &command, const help_options &options) {
    reject_extras(command, "help takes no argument");
    const zoq_host::plugin_library plugin(plugin_path(given(options.plugin_option, options.plugin)));
    plugin.help()();
    return 0;
}

}  // namespace

void add_help_command(CLI::App &zoq, command_result &result) {
    CLI::App &command = add_command(zoq, "help", "print the plug-in's help text");
    auto options = std::make_shared<help_options>();
    options->plugin_option = add_text_option(command, "--plugin", options->plugin,
                                             "the plug-in to load (default: this build's libzoq.so)");
    command.callback([&command, options, &result] { result.exit_status = run_help(command, *options); });
}

}  // namespace zoq_cli
