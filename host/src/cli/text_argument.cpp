/*
 * Resolves an option value to its text, reading a file or standard input in blocks when the value
 * starts with '@' and stopping with an input_error once the byte limit is passed.
 */
#include "cli/text_argument.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "library/input_error.h"
#include "library/text_forms.h"

namespace zoq_cli {
namespace {

// Only files opened here are handed to this closer; stdin stays a plain pointer and is left open.
struct file_closer {
    void operator()(std::FILE *file) const noexcept { std::fclose(file); }
};

}  // namespace

std::string text_argument(const std::string &value, const std::string &option,
                          std::uint64_t most_bytes) {
    using zoq_host::input_error;
    if (value.empty() || value.front() != '@') return value;
    const std::string path = value.substr(1);
    const std::string shown = zoq_host::escaped(path);
    const bool from_stdin = path == "-";
    const std::string name = from_stdin ? std::string("standard input") : zoq_host::escaped(path);
    std::unique_ptr<std::FILE, file_closer> opened;
    std::FILE *file = stdin;
    if (!from_stdin) {
        opened.reset(std::fopen(path.c_str(), "rb"));
        if (!opened)
            throw input_error(option + " @" + shown + ": cannot open " + shown + ": " +
                              std::strerror(errno));
        file = opened.get();
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, file);
        // The text never grows past most_bytes, so the subtraction cannot wrap. With a limit of
        // 100000, a first block of 65536 leaves room for 34464 more, and exactly that many are
        // accepted.
        if (got > most_bytes - text.size())
            throw input_error(option + " @" + shown + ": " + name + " holds more than " +
                              std::to_string(most_bytes) + " bytes (" +
                              zoq_host::size_text(most_bytes) + "), the memory limit");
        text.append(buffer, got);
        if (got < sizeof buffer) break;
    }
    // A short read means either the end or an error, and only this check tells them apart.
    if (std::ferror(file))
        throw input_error(option + " @" + shown + ": cannot read " + name + ": " +
                          std::strerror(errno));
    return text;
}

}  // namespace zoq_cli
