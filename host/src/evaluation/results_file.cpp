#include "evaluation/results_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "evaluation/results_format.h"
#include "library/child_process.h"
#include "library/input_error.h"

namespace zoq_evaluation {
namespace {

std::string system_message(const std::string &what) { return what + ": " + std::strerror(errno); }

// Opens the file, creating it when it does not exist (a symbolic link to
// a missing file creates its target, as the shell's >> does); the
// descriptor appends, so a write always lands at the current end.  One call
// to open, and no loop: two commands that create the file at once open the
// same file, and the lock then turns one away.  Only a regular file can hold
// results: a device would swallow them (/dev/null) or never end (/dev/full).
int open_for_append(const std::string &path) {
    const int fd =
        open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (fd < 0) throw zoq_host::input_error(system_message("cannot open '" + path + "'"));
    struct stat status{};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        throw zoq_host::input_error("'" + path +
                                    "' is not a regular file; results are kept in one");
    }
    // Reads and writes of a regular file wait for the disk as usual.
    if (fcntl(fd, F_SETFL, O_APPEND) != 0) {
        close(fd);
        throw zoq_host::input_error(system_message("cannot open '" + path + "'"));
    }
    return fd;
}

}  // namespace

std::uint64_t read_complete_lines(
    int fd, const std::string &path,
    const std::function<void(const std::string &, std::uint64_t)> &on_line, bool &torn) {
    if (lseek(fd, 0, SEEK_SET) != 0)
        throw zoq_host::input_error(system_message("cannot read '" + path + "'"));
    std::uint64_t complete = 0;
    std::uint64_t line_number = 0;
    std::string line;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw zoq_host::input_error(system_message("cannot read '" + path + "'"));
        }
        if (got == 0) break;
        for (ssize_t at = 0; at < got;) {
            const char *start = buffer + at;
            const void *newline = std::memchr(start, '\n', static_cast<std::size_t>(got - at));
            const std::size_t length = newline ? static_cast<const char *>(newline) - start
                                               : static_cast<std::size_t>(got - at);
            if (line.size() + length > max_line_bytes)
                throw zoq_host::input_error(path + ", line " + std::to_string(line_number + 1) +
                                            ": longer than " + std::to_string(max_line_bytes) +
                                            " bytes, not a results file of zoq evaluate");
            line.append(start, length);
            at += static_cast<ssize_t>(length);
            if (newline) {
                ++at;
                complete += line.size() + 1;
                on_line(line, ++line_number);
                line.clear();
            }
        }
    }
    torn = !line.empty();
    return complete;
}

results_file::results_file(const std::string &path, const nlohmann::ordered_json &configuration,
                           const configuration_check &check_configuration,
                           const row_check &check_row)
    : path_(path), fd_(open_for_append(path)) {
    try {
        if (flock(fd_, LOCK_EX | LOCK_NB) != 0)
            throw zoq_host::input_error(
                errno == EWOULDBLOCK ? "'" + path + "' is being written by another zoq evaluate"
                                     : system_message("cannot lock '" + path + "'"));
        // A writer that grew the file between our open and our lock put a
        // new file in its place: this one is no longer the results file.
        struct stat opened{}, named{};
        if (fstat(fd_, &opened) != 0 || stat(path.c_str(), &named) != 0 ||
            opened.st_dev != named.st_dev || opened.st_ino != named.st_ino)
            throw zoq_host::input_error("'" + path +
                                        "' was replaced while it was being opened; run the "
                                        "command again");
        const std::string configuration_text = json_line(configuration);
        bool torn = false, replace = false;
        std::uint64_t first_line_bytes = 0;
        size_ = read_complete_lines(
            fd_, path,
            [&](const std::string &line, std::uint64_t number) {
                if (number > 1) {
                    const nlohmann::json row = nlohmann::json::parse(line, nullptr, false);
                    if (row.is_discarded() || !row.is_object())
                        throw zoq_host::input_error(path + ", line " + std::to_string(number) +
                                                    ": not a JSON object");
                    check_row(row, number);
                    return;
                }
                const nlohmann::json found = nlohmann::json::parse(line, nullptr, false);
                if (found.is_discarded() || !found.is_object() ||
                    !found.contains(configuration_marker))
                    throw zoq_host::input_error(
                        "'" + path +
                        "' is not a results file of zoq evaluate (line 1 is not "
                        "its configuration line); choose another --out");
                replace = check_configuration(found);
                first_line_bytes = line.size() + 1;
            },
            torn);
        if (torn && size_ == 0) {
            // Only the configuration line was being written: it must be the
            // start of this one, or the file is somebody else's.
            std::string start(configuration_text.size() + 1, '\0');
            const ssize_t got = pread(fd_, start.data(), start.size(), 0);
            if (got < 0 || configuration_text.compare(0, static_cast<std::size_t>(got), start, 0,
                                                      static_cast<std::size_t>(got)) != 0)
                throw zoq_host::input_error(
                    "'" + path + "' is not a results file of zoq evaluate; choose another --out");
        }
        if (torn) {
            if (ftruncate(fd_, static_cast<off_t>(size_)) != 0)
                throw std::runtime_error(
                    system_message("cutting the torn last line off '" + path + "'"));
            dropped_torn_line_ = true;
        }
        if (size_ == 0) append(configuration_text);
        if (replace) replace_first_line(configuration_text, first_line_bytes);
    } catch (...) {
        close(fd_);
        throw;
    }
}

void results_file::replace_first_line(const std::string &line, std::uint64_t old_line_bytes) {
    // Through a symbolic link, the file it points to is the one replaced.
    char *resolved = realpath(path_.c_str(), nullptr);
    if (resolved == nullptr)
        throw std::runtime_error(system_message("cannot resolve '" + path_ + "'"));
    const std::string target = resolved;
    std::free(resolved);
    const std::string grown = target + ".grow-" + std::to_string(getpid());
    const int fd = open(grown.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_CREAT | O_EXCL, 0644);
    if (fd < 0) throw std::runtime_error(system_message("cannot create '" + grown + "'"));
    try {
        if (flock(fd, LOCK_EX | LOCK_NB) != 0)
            throw std::runtime_error(system_message("cannot lock '" + grown + "'"));
        struct stat old_file{};
        if (fstat(fd_, &old_file) != 0 || fchmod(fd, old_file.st_mode & 07777) != 0)
            throw std::runtime_error(system_message("cannot copy the mode of '" + path_ + "'"));
        std::string bytes = line + "\n";
        char buffer[1 << 16];
        for (std::uint64_t at = old_line_bytes; at < size_;) {
            const ssize_t got =
                pread(fd_, buffer, std::min<std::uint64_t>(sizeof buffer, size_ - at),
                      static_cast<off_t>(at));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) throw std::runtime_error(system_message("cannot read '" + path_ + "'"));
            bytes.append(buffer, static_cast<std::size_t>(got));
            at += static_cast<std::uint64_t>(got);
            if (bytes.size() >= sizeof buffer || at == size_) {
                zoq_host::write_all(fd, bytes);
                bytes.clear();
            }
        }
        if (!bytes.empty()) zoq_host::write_all(fd, bytes);
        if (fsync(fd) != 0) throw std::runtime_error(system_message("cannot sync '" + grown + "'"));
        if (rename(grown.c_str(), target.c_str()) != 0)
            throw std::runtime_error(system_message("cannot rename '" + grown + "'"));
    } catch (...) {
        unlink(grown.c_str());
        close(fd);
        throw;
    }
    close(fd_);
    fd_ = fd;
    size_ = size_ - old_line_bytes + line.size() + 1;
}

results_file::~results_file() { close(fd_); }

void results_file::append(const std::string &line) {
    const std::string bytes = line + "\n";
    std::size_t done = 0;
    // One write takes the whole row unless the disk fills up or a signal
    // interrupts it; the remainder is tried again so that the failure, if
    // there is one, comes with its reason.
    while (done < bytes.size()) {
        const ssize_t wrote = write(fd_, bytes.data() + done, bytes.size() - done);
        if (wrote > 0) {
            done += static_cast<std::size_t>(wrote);
            continue;
        }
        if (wrote < 0 && errno == EINTR) continue;
        const std::string failure = system_message("writing to '" + path_ + "'");
        // A partial row would be a torn line in the middle of the file once
        // later rows follow it.
        if (ftruncate(fd_, static_cast<off_t>(size_)) != 0)
            throw std::runtime_error(
                failure + "; cutting the partial row off failed too: " + std::strerror(errno));
        throw std::runtime_error(failure);
    }
    size_ += bytes.size();
}

}  // namespace zoq_evaluation
