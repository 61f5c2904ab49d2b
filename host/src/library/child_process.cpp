#include "library/child_process.h"

#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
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

// Appends what `fd` delivers to `bytes` until every writer has closed it
// (true) or `deadline` has passed (false).
bool read_until_end_or(std::optional<std::chrono::steady_clock::time_point> deadline, int fd,
                       std::string &bytes, const char *failure) {
    char buffer[65536];
    for (;;) {
        if (deadline) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                *deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd waiting{fd, POLLIN, 0};
            // poll takes an int of milliseconds: a long limit is waited
            // out in steps of a second.
            const int ready =
                poll(&waiting, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
            if (ready < 0 && errno != EINTR) system_failure(failure);
            if (ready <= 0) continue;
        }
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0) {
            bytes.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0) {
            return true;
        } else if (errno != EINTR) {
            system_failure(failure);
        }
    }
}

// Everything from the current offset of `fd` to its end (a pipe: until
// every writer has closed it).
std::string read_until_end(int fd, const char *failure) {
    std::string bytes;
    read_until_end_or(std::nullopt, fd, bytes, failure);
    return bytes;
}

struct file_closer {
    void operator()(std::FILE *file) const noexcept { std::fclose(file); }
};
using owned_file = std::unique_ptr<std::FILE, file_closer>;

}  // namespace

bool child_result::exited() const { return WIFEXITED(wait_status); }

int child_result::exit_status() const { return WEXITSTATUS(wait_status); }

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
    const owned_file output_file(std::tmpfile());
    if (!output_file) system_failure("creating a file for the solve process's output");
    const int output_fd = fileno(output_file.get());
    const owned_file errors_file(std::tmpfile());
    if (!errors_file) system_failure("creating a file for the solve process's standard error");
    const int errors_fd = fileno(errors_file.get());
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) system_failure("creating the result pipe");

    // Anything still buffered would otherwise be written twice, once by
    // each process.
    std::fflush(nullptr);
    const auto started = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) {
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        system_failure("fork");
    }
    if (child == 0) {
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
    try {
        std::optional<std::chrono::steady_clock::time_point> deadline;
        if (time_limit)
            deadline = started + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                     std::chrono::duration<double>(*time_limit));
        if (!read_until_end_or(deadline, pipe_fds[0], result.message,
                               "reading from the solve process")) {
            // The child dies at once, which ends the pipe; what it sent
            // before stands.
            kill(child, SIGKILL);
            result.timed_out = true;
            result.message += read_until_end(pipe_fds[0], "reading from the solve process");
        }
    } catch (...) {
        close(pipe_fds[0]);
        waitpid(child, nullptr, 0);
        throw;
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
    // The child's writes moved the file offset it shares with this process.
    if (lseek(output_fd, 0, SEEK_SET) != 0) system_failure("rewinding the solve process's output");
    result.output = read_until_end(output_fd, "reading the solve process's output");
    if (lseek(errors_fd, 0, SEEK_SET) != 0)
        system_failure("rewinding the solve process's standard error");
    result.errors = read_until_end(errors_fd, "reading the solve process's standard error");
    return result;
}

}  // namespace zoq_host
