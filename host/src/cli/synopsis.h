// The one-line-per-form synopsis of every `zoq` command: `zoq --help` prints
// it, the README shows the same lines (a test compares them), and the
// commands' own files point here instead of keeping copies.
#pragma once

#include <string>

namespace zoq_cli {

// Every command's synopsis, in the order `zoq --help` lists them, each
// line indented by two spaces.
std::string command_synopses();

}  // namespace zoq_cli
