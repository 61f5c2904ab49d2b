// What `zoq --version` prints: the version and which plug-in this command
// loads by default, with the content hash of its bytes (as a results file's
// configuration line records it), so that two machines can tell whether
// they run the same build.
#pragma once

#include <string>

namespace zoq_cli {

// "zoq 0.1.0\nplug-in PATH xxh3-128:...\n"; a plug-in that cannot be read
// is named with the reason instead of a hash.
std::string version_text();

}  // namespace zoq_cli
