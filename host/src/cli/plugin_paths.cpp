#include "cli/plugin_paths.h"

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
    if (chosen) return *chosen;
    return plugin_file("libzoq.so", ZOQ_DEFAULT_PLUGIN);
}

std::string profile_plugin_path(const std::optional<std::string> &chosen) {
    if (chosen) return *chosen;
    return plugin_file("libzoq_profile.so", ZOQ_DEFAULT_PROFILE_PLUGIN);
}

}  // namespace zoq_cli
