/*
 * Turns a --plugin value, or its absence, into the path of the file to load. plugin_path and
 * profile_plugin_path sort the value by form: none means the default library, one without a slash
 * goes through named_plugin, and one with a slash is taken as a path. Known names and defaults end
 * in plugin_file, which searches from the executable's own directory, so the current directory
 * matters only for relative paths and for names that are not known.
 */
#include "cli/plugin_paths.h"

#include <unistd.h>
#include <climits>
#include <filesystem>
#include <vector>

#include "cli/known_plugins.h"
#include "cli/name_suggestion.h"
#include "library/input_error.h"
#include "library/text_forms.h"

namespace zoq_cli {
namespace {

using zoq_host::input_error;

// The directory of this executable, with a trailing slash; empty when the
// kernel does not say.
std::string executable_directory() {
    char executable[PATH_MAX];
    // readlink writes no terminating null, so the string is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", executable, sizeof executable - 1);
    if (length <= 0) return {};
    const std::string path(executable, static_cast<std::size_t>(length));
    const std::size_t slash = path.rfind('/');
    // Keeps the slash, so callers append directly: "/opt/bin/zoq" gives "/opt/bin/".
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool readable(const std::string &path) { return access(path.c_str(), R_OK) == 0; }

std::string normal(const std::string &path) {
    // Works on the text alone, without resolving symbolic links: "/b/host/../x.so" becomes
    // "/b/x.so".
    return std::filesystem::path(path).lexically_normal().string();
}

// A --plugin value without a slash: a known plug-in's name, else a file
// in the current directory.
std::string named_plugin(const std::string &chosen, const char *known_plugin::*file) {
    // `file` selects the product or the profiling build. A known name wins over a file of the same
    // name in the current directory.
    if (const known_plugin *plugin = find_known_plugin(chosen)) return plugin_file(plugin->*file);
    // The "./" keeps a slash in the path; dlopen searches the library directories for a name
    // without one.
    if (readable(chosen)) return "./" + chosen;
    throw input_error("--plugin '" + zoq_host::escaped(chosen) +
                      "' is neither a plug-in of this build nor a file: " +
                      suggestion_text(chosen, known_plugin_names(), "plug-ins of this build") +
                      " (or give the path of a plug-in file)");
}

}  // namespace

std::string plugin_file(const std::string &file_name) {
    const std::string directory = executable_directory();
    if (directory.empty())
        throw input_error("cannot tell where this zoq is (/proc/self/exe): give --plugin PATH");
    // A CMakeCache.txt one level up marks a build tree. From here a missing plug-in is an error,
    // with no fall back to the installed layout.
    if (readable(directory + "../CMakeCache.txt")) {
        const std::string in_build_tree = normal(directory + "../" + file_name);
        if (!readable(in_build_tree))
            throw input_error("the plug-in " + zoq_host::escaped(in_build_tree) +
                              " is missing: this zoq of a build tree loads that tree's plug-ins "
                              "(build it, or give --plugin PATH)");
        return in_build_tree;
    }
    const std::string installed = normal(directory + ZOQ_PLUGIN_DIR_FROM_BIN + "/" + file_name);
    if (!readable(installed))
        throw input_error("the plug-in " + zoq_host::escaped(installed) +
                          " is missing: an installed zoq loads the plug-ins of its own prefix "
                          "(install it again, or give --plugin PATH)");
    return installed;
}

std::string plugin_path(const std::optional<std::string> &chosen) {
    if (!chosen) return plugin_file("libzoq.so");
    if (chosen->find('/') == std::string::npos)
        return named_plugin(*chosen, &known_plugin::product_file);
    // Returned unchecked, so a path that does not exist is left for the loading to report.
    return *chosen;
}

std::string profile_plugin_path(const std::optional<std::string> &chosen) {
    if (!chosen) return plugin_file("libzoq_profile.so");
    if (chosen->find('/') == std::string::npos) {
        // A known product's file named as such: its profiling build.
        const known_plugin *plugin = known_plugin_of_file(*chosen);
        // known_plugin_of_file also matches profiling builds, hence the comparison. A profiling
        // build's file name goes on to named_plugin instead.
        if (plugin != nullptr && *chosen == plugin->product_file)
            return plugin_file(plugin->profile_file);
        return named_plugin(*chosen, &known_plugin::profile_file);
    }
    // A known product's file: the profiling build beside it.
    const known_plugin *plugin = known_plugin_of_file(*chosen);
    // A slash is certain here, since values without one have returned above. With product_file
    // "a.so" and profile_file "b.so", "dir/a.so" gives "dir/b.so"; other paths stay as given.
    const std::size_t slash = chosen->rfind('/');
    if (plugin != nullptr && chosen->substr(slash + 1) == plugin->product_file)
        return chosen->substr(0, slash + 1) + plugin->profile_file;
    return *chosen;
}

}  // namespace zoq_cli
