// Content hashes that identify an evaluation's inputs in its results file:
// the instance file, the hyperparameter text and the plug-in's bytes.
//
// XXH3 with 128 bits (Debian's libxxhash-dev, used header-only so that the
// cross build needs no target library) is written "xxh3-128:" and 32 hex
// digits.  It is not a cryptographic hash: it tells a changed input from an
// unchanged one, which is all a configuration check asks.
#pragma once

#include <string>
#include <string_view>

namespace zoq_evaluation {

std::string content_hash(std::string_view bytes);

// Raises zoq_host::input_error when the file cannot be read.
std::string file_content_hash(const std::string &path, const std::string &what);

}  // namespace zoq_evaluation
