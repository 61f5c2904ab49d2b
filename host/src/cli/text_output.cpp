/*
 * Writes text and flushes at once, so that a failure hidden by buffering is reported.
 */
#include "cli/text_output.h"

#include <cerrno>
#include <cstring>

namespace zoq_cli {

bool write_text(std::FILE *stream, const std::string &text, const char *what) {
    // Cleared so that an older error is not given as the reason.
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    if (std::fflush(stream) == 0 && written) return true;
    std::fprintf(stderr, "zoq: cannot write %s: %s\n", what,
                 errno != 0 ? std::strerror(errno) : "write error");
    return false;
}

}  // namespace zoq_cli
