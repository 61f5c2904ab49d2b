// zoq help [--plugin PATH]: the plug-in's own help text.
#include "cli/command_line.h"
#include "cli/commands.h"
#include "input_error.h"
#include "plugin_library.h"

namespace zoq_cli {

int help_command(const std::vector<std::string> &arguments) {
    const parsed_arguments parsed = parse_arguments(arguments, {"plugin"}, {});
    if (!parsed.positional.empty())
        throw zoq_host::input_error("help takes no argument: '" + parsed.positional.front() + "'");
    const zoq_host::plugin_library plugin(plugin_path(parsed));
    plugin.help()();
    return 0;
}

}  // namespace zoq_cli
