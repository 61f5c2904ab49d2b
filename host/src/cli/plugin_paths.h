// Which plug-in file a command loads.
//
// A plug-in file named without --plugin is looked for next to this
// executable: in the build tree (<build>/host/zoq beside <build>/FILE) and
// in the installed layout (PREFIX/bin/zoq beside PREFIX/lib/zoq/FILE), so
// that a build tree or an installed prefix works wherever it is moved.
#pragma once

#include <optional>
#include <string>

namespace zoq_cli {

// FILE (a plug-in's file name, such as libzoq.so) where this executable
// finds it: its build tree's, else its installed prefix's, else the path
// the build baked in as `built_in` (or FILE in the installed layout when
// nothing is baked in).
std::string plugin_file(const std::string &file_name, const char *built_in = nullptr);

// The plug-in a command loads: --plugin, or this executable's libzoq.so.
std::string plugin_path(const std::optional<std::string> &chosen);

// The same for the profiling build, libzoq_profile.so.
std::string profile_plugin_path(const std::optional<std::string> &chosen);

}  // namespace zoq_cli
