#include "cli/pending_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "library/input_error.h"
#include "library/text_forms.h"

namespace zoq_cli {
namespace {

// The pending files of this process, for the handler of the signals that
// end a command (SIGINT, SIGTERM, SIGHUP): it removes them before the
// process dies, so that no partial file outlives the command.  Plain slots
// that the handler reads, since it may call nothing but async-signal-safe
// functions.
constexpr std::size_t pending_slots = 4;
std::atomic<const char *> pending_paths[pending_slots];

void remove_pending_and_die(int signal) {
    for (std::atomic<const char *> &slot : pending_paths)
        if (const char *path = slot.load()) unlink(path);
    struct sigaction ending{};
    ending.sa_handler = SIG_DFL;
    sigaction(signal, &ending, nullptr);
    raise(signal);
}

// Takes over the ending signals whose action is still the default one; a
// command that handles them itself keeps its handler.
void remove_pending_on_ending_signals() {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current{};
        if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL ||
            (current.sa_flags & SA_SIGINFO) != 0)
            continue;
        struct sigaction removing{};
        removing.sa_handler = &remove_pending_and_die;
        sigemptyset(&removing.sa_mask);
        sigaction(signal, &removing, nullptr);
    }
}

void note_pending(const char *path) {
    remove_pending_on_ending_signals();
    for (std::atomic<const char *> &slot : pending_paths) {
        const char *empty = nullptr;
        if (slot.compare_exchange_strong(empty, path)) return;
    }
}

void forget_pending(const char *path) {
    for (std::atomic<const char *> &slot : pending_paths) {
        const char *expected = path;
        if (slot.compare_exchange_strong(expected, nullptr)) return;
    }
}

}  // namespace

pending_file::pending_file(std::string path, const std::string &what)
    : path_(std::move(path)), pending_path_(path_ + ".partial-" + std::to_string(getpid())) {
    // A file that is not a regular one (/dev/null, a FIFO) would have the
    // result renamed over it, or swallow it.
    struct stat status{};
    if (stat(path_.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
        throw zoq_host::input_error("cannot write " + what + " '" + zoq_host::escaped(path_) +
                                    "': not a regular file");
    // Noted before it exists, so that an ending signal from here on
    // removes it (unlinking a path that is not there yet does no harm).
    note_pending(pending_path_.c_str());
    // Created here, exclusively and with the mode a new file of the path
    // would get, so that nothing else's file is taken over.
    const int descriptor =
        open(pending_path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        forget_pending(pending_path_.c_str());
        throw zoq_host::input_error("cannot write " + what + " '" + zoq_host::escaped(path_) +
                                    "': " + std::strerror(errno));
    }
    close(descriptor);
    stream_.open(pending_path_, std::ios::binary | std::ios::trunc);
    if (!stream_) {
        std::remove(pending_path_.c_str());
        forget_pending(pending_path_.c_str());
        throw zoq_host::input_error("cannot write " + what + " '" + zoq_host::escaped(path_) + "'");
    }
}

pending_file::~pending_file() {
    if (!committed_) {
        stream_.close();
        std::remove(pending_path_.c_str());
    }
    forget_pending(pending_path_.c_str());
}

bool pending_file::commit() {
    stream_.close();
    if (!stream_ || std::rename(pending_path_.c_str(), path_.c_str()) != 0) return false;
    committed_ = true;
    forget_pending(pending_path_.c_str());
    return true;
}

}  // namespace zoq_cli
