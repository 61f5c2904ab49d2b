// Runs a piece of a test in a forked child process and collects how it
// ended and what it wrote on standard output: for code that ends the
// process (fuel exhaustion, exit) or that must start from a fresh state.
#pragma once

#include <cstdio>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace zoq_metering_test {

struct child_result {
    bool exited = false;  // ended through exit/_exit, not a signal
    int status = -1;      // the exit status when `exited`
    std::string output;   // everything written on standard output
};

// `body` runs in the child with standard output going to a pipe; if it
// returns, the child flushes its output and exits with status 0.
template <typename Body>
child_result run_in_child(Body &&body) {
    std::fflush(stdout);
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return {};
    const pid_t child = fork();
    if (child < 0) return {};
    if (child == 0) {
        close(pipe_ends[0]);
        dup2(pipe_ends[1], STDOUT_FILENO);
        close(pipe_ends[1]);
        body();
        std::fflush(stdout);
        _exit(0);
    }
    close(pipe_ends[1]);
    child_result result;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(pipe_ends[0], buffer, sizeof buffer);
        if (got <= 0) break;
        result.output.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipe_ends[0]);
    int wait_status = 0;
    if (waitpid(child, &wait_status, 0) != child) return result;
    result.exited = WIFEXITED(wait_status);
    if (result.exited) result.status = WEXITSTATUS(wait_status);
    return result;
}

inline std::string exhaustion_line(unsigned long long signature) {
    return "\nRuntime signature: " + std::to_string(signature) + "\n";
}

}  // namespace zoq_metering_test
