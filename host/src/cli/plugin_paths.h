// Which plug-in file a command loads.
//
// A plug-in file named without --plugin is looked for next to this
// executable, in its own layout only: in a build tree (<build>/host/zoq,
// with <build>/CMakeCache.txt) that tree's <build>/FILE, and anywhere else
// the installed layout's PREFIX/lib/zoq/FILE beside PREFIX/bin/zoq.  So a
// build tree or an installed prefix works wherever it is moved, and an
// installed zoq never loads a build tree's plug-in.
#pragma once

#include <optional>
#include <string>

namespace zoq_cli {

// FILE (a plug-in's file name, such as libzoq.so) where this executable
// finds it.  Raises zoq_host::input_error, naming the path, when it is not
// there.
std::string plugin_file(const std::string &file_name);

// The plug-in a command loads: --plugin (a path, or the name of a plug-in
// of this build), or this executable's libzoq.so.  A name that is neither
// a known plug-in's nor an existing file raises zoq_host::input_error,
// suggesting the known name it may misspell.
std::string plugin_path(const std::optional<std::string> &chosen);

// The same for the profiling build, libzoq_profile.so.
std::string profile_plugin_path(const std::optional<std::string> &chosen);

}  // namespace zoq_cli
