// The instance files `zoq evaluate` is given: FILE..., DIR (its *.cnf
// files, plain or compressed as *.cnf.gz, *.cnf.xz, *.cnf.bz2, in natural
// order) or @LIST (a file naming one instance per line, @- standard input;
// empty lines and lines starting with '#' are skipped), in any mix.  Each
// run reads its instance again: every instance must be a regular file.
#pragma once

#include <string>
#include <vector>

#include "evaluation/evaluation_config.h"

namespace zoq_cli {

// Each instance with its path as given and its content hash.  Raises
// zoq_host::input_error for a path that cannot be read or is no regular
// file (a FIFO, standard input), a directory without instance files or
// with instance names that are no regular files (dangling symbolic links,
// FIFOs, directories: each named), an empty set, and two paths with the
// same content (one instance counted twice).
std::vector<zoq_evaluation::instance_entry> instance_set(const std::vector<std::string> &arguments);

}  // namespace zoq_cli
