// Which plug-in file a command loads.
#pragma once

#include <optional>
#include <string>

namespace zoq_cli {

// The plug-in a command loads: --plugin, or the libzoq.so of the build tree
// this executable belongs to.
std::string plugin_path(const std::optional<std::string> &chosen);

// The same for the profiling build, libzoq_profile.so.
std::string profile_plugin_path(const std::optional<std::string> &chosen);

}  // namespace zoq_cli
