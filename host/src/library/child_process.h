// Runs a piece of host code in a forked child, so that whatever the plug-in
// does there (exit with status 87 on fuel exhaustion, crash) ends only the
// child.
//
// The child's standard output and standard error go to anonymous temporary
// files and come back as text: what the plug-in prints (its fault reports
// on standard error among it) is the caller's to show or to record.  The child writes its
// result to a pipe, which the parent drains while the child runs (a result
// may be larger than a pipe buffer).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace zoq_host {

struct child_result {
    int wait_status = 0;     // as waitpid reports it
    std::string output;      // everything the child wrote on standard output
    std::string errors;      // everything the child wrote on standard error
    std::string message;     // everything the child wrote to its result pipe
    double seconds = 0;      // wall-clock lifetime of the child
    double cpu_seconds = 0;  // its user and system CPU time (getrusage's reading)
    bool timed_out = false;  // ended by the parent at the time limit

    bool exited() const;
    int exit_status() const;  // valid when exited()
    // "exited with status 3", "killed by signal 11 (Segmentation fault)".
    std::string how_it_ended() const;
};

// How a child that did not get to run `body` to its end exits: an exception
// escaped `body`, or the child could not redirect its standard output before
// it started.  Both lie in the range of sysexits.h that no plug-in's solve
// reaches through the host, apart from fuel exhaustion's 87.
constexpr int child_body_failed_status = 70;   // EX_SOFTWARE
constexpr int child_setup_failed_status = 71;  // EX_OSERR

// `body` gets the write end of the result pipe.  When it returns, the child
// flushes standard output and ends with _exit(0); an exception escaping it
// ends the child with child_body_failed_status.
child_result run_in_child(const std::function<void(int result_fd)> &body);

// The same, and a child still running `time_limit` seconds after it started
// is killed (SIGKILL) and reported with timed_out.
child_result run_in_child(std::optional<double> time_limit,
                          const std::function<void(int result_fd)> &body);

// Writes all of `bytes` to `fd`, retrying short writes.
void write_all(int fd, const std::string &bytes);
void write_all(int fd, const void *bytes, std::uint64_t size);

}  // namespace zoq_host
