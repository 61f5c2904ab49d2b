#include "library/child_process.h"

#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace zoq_host {
namespace {

// Whole microseconds, summed before the one division, so that the reading
// has no more digits than the kernel's.
std::int64_t microseconds_of(const timeval &time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000 + time.tv_usec;
}

[[noreturn]] void system_failure(const char *what) {
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

struct file_closer {
    void operator()(std::FILE *file) const noexcept { std::fclose(file); }
};
using owned_file = std::unique_ptr<std::FILE, file_closer>;

// The bytes of output kept at its end, for a last line such as the
// exhaustion line.
constexpr std::size_t output_end_bytes = 4096;

// Reads the file the child wrote from its start, a chunk at a time, into
// `take(chunk, size)`; `what` names it in a failure.
template <typename take_chunk>
void read_from_start(int fd, const char *what, take_chunk take) {
    // The child's writes moved the file offset it shares with this process.
    if (lseek(fd, 0, SEEK_SET) != 0) system_failure((std::string("rewinding ") + what).c_str());
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            system_failure((std::string("reading ") + what).c_str());
        }
        if (got == 0) break;
        take(buffer, static_cast<std::size_t>(got));
    }
}

// Reads the child's standard output from the start: its first
// kept_output_bytes into `output` (when there is no sink), the last
// output_end_bytes into `output_end`, and all of it to the sink.
void collect_output(int fd, std::FILE *sink, child_result &result) {
    read_from_start(fd, "the solve process's output", [&](const char *chunk, std::size_t size) {
        if (sink != nullptr) {
            if (result.output_passed_on && std::fwrite(chunk, 1, size, sink) != size)
                result.output_passed_on = false;
        } else {
            const std::size_t room = kept_output_bytes - result.output.size();
            result.output.append(chunk, std::min(room, size));
            if (size > room) result.output_cut = true;
        }
        result.output_end.append(chunk, size);
        if (result.output_end.size() > output_end_bytes)
            result.output_end.erase(0, result.output_end.size() - output_end_bytes);
    });
    if (sink != nullptr && std::fflush(sink) != 0) result.output_passed_on = false;
}

// The child's standard error from the start, its first kept_output_bytes.
void collect_errors(int fd, std::string &errors) {
    read_from_start(fd, "the solve process's errors", [&](const char *chunk, std::size_t size) {
        const std::size_t room = kept_output_bytes - errors.size();
        errors.append(chunk, std::min(room, size));
    });
}

// In the child: die with the parent.  The parent may have died before the
// request took effect, which leaves this process with another parent.
void die_with(pid_t parent) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(child_setup_failed_status);
}

}  // namespace

bool result_pipe::fill() {
    begin_ = end_ = 0;
    for (;;) {
        if (deadline_ && !timed_out_) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                *deadline_ - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                // The child dies at once, which ends the pipe; what it sent
                // before stands.
                kill(child_, SIGKILL);
                timed_out_ = true;
                continue;
            }
            pollfd waiting{fd_, POLLIN, 0};
            // poll takes an int of milliseconds: a long limit is waited
            // out in steps of a second.
            const int ready =
                poll(&waiting, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
            if (ready < 0 && errno != EINTR) system_failure("reading from the solve process");
            if (ready <= 0) continue;
        }
        const ssize_t got = read(fd_, buffer_, sizeof buffer_);
        if (got > 0) {
            end_ = static_cast<std::size_t>(got);
            return true;
        }
        if (got == 0) return false;
        if (errno != EINTR) system_failure("reading from the solve process");
    }
}

bool result_pipe::read_exactly(void *into, std::uint64_t size) {
    auto *bytes = static_cast<char *>(into);
    while (size != 0) {
        if (begin_ == end_ && !fill()) return false;
        const std::size_t taken =
            static_cast<std::size_t>(std::min<std::uint64_t>(size, end_ - begin_));
        std::memcpy(bytes, buffer_ + begin_, taken);
        begin_ += taken;
        bytes += taken;
        size -= taken;
    }
    return true;
}

void result_pipe::drain() {
    while (fill()) {
    }
    begin_ = end_ = 0;
}

bool child_result::exited() const { return WIFEXITED(wait_status); }

int child_result::exit_status() const { return WEXITSTATUS(wait_status); }

bool child_result::killed_from_outside() const {
    if (timed_out || !WIFSIGNALED(wait_status)) return false;
    switch (WTERMSIG(wait_status)) {
        case SIGKILL:
        case SIGTERM:
        case SIGINT:
        case SIGHUP:
        case SIGQUIT: return true;
        default: return false;
    }
}

std::string child_result::how_it_ended() const {
    if (WIFEXITED(wait_status))
        return "exited with status " + std::to_string(WEXITSTATUS(wait_status));
    if (WIFSIGNALED(wait_status)) {
        const int signal = WTERMSIG(wait_status);
        const char *name = strsignal(signal);
        return "killed by signal " + std::to_string(signal) + " (" + (name ? name : "unknown") +
               ")";
    }
    return "ended with wait status " + std::to_string(wait_status);
}

void write_all(int fd, const std::string &bytes) { write_all(fd, bytes.data(), bytes.size()); }

void write_all(int fd, const void *bytes, std::uint64_t size) {
    const auto *data = static_cast<const char *>(bytes);
    std::uint64_t done = 0;
    while (done < size) {
        const ssize_t wrote = write(fd, data + done, size - done);
        if (wrote > 0) {
            done += static_cast<std::size_t>(wrote);
        } else if (wrote < 0 && errno != EINTR) {
            system_failure("writing the solve result");
        }
    }
}

child_result run_in_child(const std::function<void(int result_fd)> &body) {
    return run_in_child(std::nullopt, body);
}

child_result run_in_child(std::optional<double> time_limit,
                          const std::function<void(int result_fd)> &body) {
    std::string message;
    child_result result =
        run_in_child(child_options{time_limit, nullptr}, body, [&](result_pipe &pipe) {
            char byte;
            while (pipe.read_exactly(&byte, 1)) message += byte;
        });
    result.message = std::move(message);
    return result;
}

child_result run_in_child(const child_options &options,
                          const std::function<void(int result_fd)> &body,
                          const std::function<void(result_pipe &pipe)> &read) {
    const owned_file output_file(std::tmpfile());
    if (!output_file) system_failure("creating a file for the solve process's output");
    const int output_fd = fileno(output_file.get());
    const owned_file errors_file(std::tmpfile());
    if (!errors_file) system_failure("creating a file for the solve process's errors");
    const int errors_fd = fileno(errors_file.get());
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) system_failure("creating the result pipe");

    // Anything still buffered would otherwise be written twice, once by
    // each process.
    std::fflush(nullptr);
    const auto started = std::chrono::steady_clock::now();
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0) {
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        system_failure("fork");
    }
    if (child == 0) {
        die_with(parent);
        close(pipe_fds[0]);
        int status = 0;
        if (dup2(output_fd, STDOUT_FILENO) < 0 || dup2(errors_fd, STDERR_FILENO) < 0) {
            status = child_setup_failed_status;
        } else {
            try {
                body(pipe_fds[1]);
            } catch (const std::exception &error) {
                std::fprintf(stderr, "zoq: solve process failed: %s\n", error.what());
                status = child_body_failed_status;
            } catch (...) {
                status = child_body_failed_status;
            }
        }
        std::fflush(nullptr);
        _exit(status);
    }

    close(pipe_fds[1]);
    child_result result;
    {
        std::optional<std::chrono::steady_clock::time_point> deadline;
        if (options.time_limit)
            deadline = started + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                     std::chrono::duration<double>(*options.time_limit));
        const auto pipe = std::make_unique<result_pipe>(pipe_fds[0], child, deadline);
        try {
            read(*pipe);
            pipe->drain();
        } catch (...) {
            kill(child, SIGKILL);
            close(pipe_fds[0]);
            waitpid(child, nullptr, 0);
            throw;
        }
        result.timed_out = pipe->timed_out();
    }
    close(pipe_fds[0]);
    struct rusage usage{};
    while (wait4(child, &result.wait_status, 0, &usage) < 0) {
        if (errno != EINTR) system_failure("waiting for the solve process");
    }
    result.cpu_seconds =
        static_cast<double>(microseconds_of(usage.ru_utime) + microseconds_of(usage.ru_stime)) /
        1e6;
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    collect_output(output_fd, options.output_sink, result);
    collect_errors(errors_fd, result.errors);
    return result;
}

}  // namespace zoq_host
