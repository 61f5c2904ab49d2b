#include "cli/plugin_paths.h"

#include <unistd.h>
#include <climits>

namespace zoq_cli {

namespace {

// `file_name` in the build tree of this executable, or `built_in`.
std::string build_tree_file(const std::string &file_name, const char *built_in) {
    // The build puts this executable in <build>/host/ and the plug-ins in
    // <build>/; fall back to the path the build baked in.
    char executable[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", executable, sizeof executable - 1);
    if (length > 0) {
        std::string path(executable, static_cast<std::size_t>(length));
        const std::size_t slash = path.rfind('/');
        if (slash != std::string::npos) {
            const std::string candidate = path.substr(0, slash) + "/../" + file_name;
            if (access(candidate.c_str(), R_OK) == 0) return candidate;
        }
    }
    return built_in;
}

}  // namespace

std::string plugin_path(const std::optional<std::string> &chosen) {
    if (chosen) return *chosen;
    return build_tree_file("libzoq.so", ZOQ_DEFAULT_PLUGIN);
}

std::string profile_plugin_path(const std::optional<std::string> &chosen) {
    if (chosen) return *chosen;
    return build_tree_file("libzoq_profile.so", ZOQ_DEFAULT_PROFILE_PLUGIN);
}

}  // namespace zoq_cli
