#include "cli/plugin_paths.h"

#include "cli/known_plugins.h"

#include <unistd.h>
#include <climits>

namespace zoq_cli {
namespace {

// The directory of this executable, with a trailing slash; empty when the
// kernel does not say.
std::string executable_directory() {
    char executable[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", executable, sizeof executable - 1);
    if (length <= 0) return {};
    const std::string path(executable, static_cast<std::size_t>(length));
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// `file_name` beside the build's default plug-in, where the build puts
// every plug-in it makes.
std::string beside_default_plugin(const std::string &file_name) {
    const std::string built_in = ZOQ_DEFAULT_PLUGIN;
    const std::size_t slash = built_in.rfind('/');
    const std::string beside =
        slash == std::string::npos ? file_name : built_in.substr(0, slash + 1) + file_name;
    return plugin_file(file_name, beside.c_str());
}

}  // namespace

std::string plugin_file(const std::string &file_name, const char *built_in) {
    const std::string directory = executable_directory();
    const std::string installed = directory + ZOQ_PLUGIN_DIR_FROM_BIN + "/" + file_name;
    if (!directory.empty()) {
        const std::string in_build_tree = directory + "../" + file_name;
        if (access(in_build_tree.c_str(), R_OK) == 0) return in_build_tree;
        if (access(installed.c_str(), R_OK) == 0) return installed;
    }
    return built_in != nullptr ? built_in : installed;
}

std::string plugin_path(const std::optional<std::string> &chosen) {
    if (chosen) {
        // A name without a slash that names a known plug-in is that plug-in.
        const known_plugin *plugin =
            chosen->find('/') == std::string::npos ? find_known_plugin(*chosen) : nullptr;
        return plugin != nullptr ? beside_default_plugin(plugin->product_file) : *chosen;
    }
    return plugin_file("libzoq.so", ZOQ_DEFAULT_PLUGIN);
}

std::string profile_plugin_path(const std::optional<std::string> &chosen) {
    if (chosen) {
        if (chosen->find('/') == std::string::npos) {
            if (const known_plugin *plugin = find_known_plugin(*chosen))
                return beside_default_plugin(plugin->profile_file);
        }
        // A known product's file: the profiling build beside it.
        const known_plugin *plugin = known_plugin_of_file(*chosen);
        const std::size_t slash = chosen->rfind('/');
        if (plugin != nullptr && chosen->substr(slash + 1) == plugin->product_file)
            return chosen->substr(0, slash + 1) + plugin->profile_file;
        return *chosen;
    }
    return plugin_file("libzoq_profile.so", ZOQ_DEFAULT_PROFILE_PLUGIN);
}

}  // namespace zoq_cli
