/*
 * Holds a table of the build's plug-ins, put together at compile time by joining the names and
 * file names written here with the generated descriptions. The lookups by name and by file return
 * pointers into that static table, which stay valid for the whole run, or null when nothing
 * matches.
 */
#include "cli/known_plugins.h"

#include <array>
#include <cstring>

namespace zoq_cli {
namespace {

// What each plug-in says of itself, as the build wrote it.
struct plugin_description {
    const char *name;
    const char *summary;
    const char *gives_up_after;
    const char *hyperparameters;
};

constexpr plugin_description descriptions[] = {
#include "plugin_descriptions.inc"
};

// The member pointer chooses which text to return, so one search serves all fields. A name without
// a description gives null.
constexpr const char *description_of(const char *name, const char *plugin_description::*field) {
    for (const plugin_description &description : descriptions)
        if (std::string_view(description.name) == name) return description.*field;
    return nullptr;
}

constexpr known_plugin known(const char *name, const char *product_file, const char *profile_file) {
    return {name,
            product_file,
            profile_file,
            description_of(name, &plugin_description::summary),
            description_of(name, &plugin_description::gives_up_after),
            description_of(name, &plugin_description::hyperparameters)};
}

constexpr std::array<known_plugin, 2> plugins{{
    known("sat_varnel", "libzoq.so", "libzoq_profile.so"),
    known("sat_probsat", "libsat_probsat.so", "libsat_probsat_profile.so"),
}};
// Stops the build when a name has no entry, before a null text could reach the string building
// below. A further plug-in needs the array size and this condition extended.
static_assert(plugins[0].summary != nullptr && plugins[1].summary != nullptr,
              "every plug-in of the build has a description");

}  // namespace

const known_plugin *find_known_plugin(const std::string &name) {
    for (const known_plugin &plugin : plugins)
        if (name == plugin.name) return &plugin;
    return nullptr;
}

const known_plugin *known_plugin_of_file(const std::string &path) {
    // Only the last path component counts: "/opt/x/libzoq.so" matches as "libzoq.so", whichever
    // directory it is in.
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
        // Pads to a 13-character column: "sat_varnel" gets three spaces, "sat_probsat" two. A
        // longer name would be cut.
        name.resize(13, ' ');
        text += "  " + name + std::string(plugin.product_file) + ": " + plugin.summary +
                (&plugin == &plugins[0] ? " (the default)" : "") + "\n";
    }
    return text + "\n";
}

}  // namespace zoq_cli
