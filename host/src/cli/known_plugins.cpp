#include "cli/known_plugins.h"

#include <array>

namespace zoq_cli {
namespace {

constexpr std::array<known_plugin, 2> plugins{{
    {"sat_varnel", "libzoq.so", "libzoq_profile.so",
     "WalkSAT, noise 1/2, 35 flips per variable (the default)"},
    {"sat_probsat", "libsat_probsat.so", "libsat_probsat_profile.so",
     "survey decimation, then probSAT (see zoq help --plugin sat_probsat)"},
}};

}  // namespace

const known_plugin *find_known_plugin(const std::string &name) {
    for (const known_plugin &plugin : plugins)
        if (name == plugin.name) return &plugin;
    return nullptr;
}

const known_plugin *known_plugin_of_file(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    for (const known_plugin &plugin : plugins)
        if (file == plugin.product_file || file == plugin.profile_file) return &plugin;
    return nullptr;
}

std::vector<std::string> known_plugin_names() {
    std::vector<std::string> names;
    for (const known_plugin &plugin : plugins) names.emplace_back(plugin.name);
    return names;
}

std::string known_plugins_text() {
    std::string text = "Plug-ins of this build (--plugin NAME loads the build's own file):\n";
    for (const known_plugin &plugin : plugins) {
        std::string name = plugin.name;
        name.resize(13, ' ');
        text += "  " + name + std::string(plugin.product_file) + ": " + plugin.summary + "\n";
    }
    return text + "\n";
}

}  // namespace zoq_cli
