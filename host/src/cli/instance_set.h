// The instance files `zoq evaluate` is given: FILE..., DIR (its *.cnf
// files, in natural order) or @LIST (a file naming one instance per line;
// empty lines and lines starting with '#' are skipped), in any mix.
#pragma once

#include <string>
#include <vector>

#include "evaluation/evaluation_config.h"

namespace zoq_cli {

// Each instance with its path as given and its content hash.  Raises
// zoq_host::input_error for a path that cannot be read, a directory without
// *.cnf files, an empty set, and two paths with the same content (one
// instance counted twice).
std::vector<zoq_evaluation::instance_entry> instance_set(const std::vector<std::string> &arguments);

}  // namespace zoq_cli
