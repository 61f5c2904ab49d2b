// Writing a command's output, checked.
#pragma once

#include <cstdio>
#include <string>

namespace zoq_cli {

// Writes all of `text` to `stream` and flushes it.  When that fails, says
// so on standard error, naming `what`, and returns false.
bool write_text(std::FILE *stream, const std::string &text, const char *what);

}  // namespace zoq_cli
