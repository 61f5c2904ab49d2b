// Option values that may name a file: "@FILE" stands for the bytes of FILE,
// "@-" for those of standard input, read byte for byte; any other value is
// the text itself.  A JSON object cannot start with '@', so a hyperparameter
// text is never mistaken for a file name.
#pragma once

#include <cstdint>
#include <string>

namespace zoq_cli {

// Raises zoq_host::input_error, naming `option`, when the file cannot be
// opened or read, or holds more than `most_bytes`.
std::string text_argument(const std::string &value, const std::string &option,
                          std::uint64_t most_bytes);

}  // namespace zoq_cli
