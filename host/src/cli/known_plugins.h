// The plug-ins this build makes, by name: --plugin takes a name of this list
// as well as a path, and `zoq --help` lists them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zoq_cli {

struct known_plugin {
    const char *name;          // what --plugin takes
    const char *product_file;  // the metered product, in the build directory
    const char *profile_file;  // its profiling build, which `zoq profile` loads
    // What the plug-in says of itself (the build's plugin_descriptions.inc):
    const char *summary;          // one line
    const char *gives_up_after;   // its flip limit, in words
    const char *hyperparameters;  // which keys it reads
};

// The plug-in that `name` names, if any.
const known_plugin *find_known_plugin(const std::string &name);

// The plug-in whose product or profiling build has the file name of `path`
// (its last component), if any.
const known_plugin *known_plugin_of_file(const std::string &path);

// The names --plugin takes, in the order `zoq --help` lists them.
std::vector<std::string> known_plugin_names();

// The list for `zoq --help`, one plug-in a line.
std::string known_plugins_text();

}  // namespace zoq_cli
