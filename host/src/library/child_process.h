// Runs a piece of host code in a forked child, so that whatever the plug-in
// does there (exit with status 87 on fuel exhaustion, crash) ends only the
// child.
//
// The child's standard output goes to an anonymous temporary file, and so
// does its standard error: what the plug-in prints there (its fault
// reports) is the caller's to show or to record.  The child writes its result to a pipe,
// which the parent reads while the child runs (a result may be larger than
// a pipe buffer), record by record, so that it holds no more of the stream
// than the records it keeps.  The child dies with its parent (a parent-death
// signal), so no solve process outlives the command that started it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

namespace zoq_host {

// The most of the child's standard output that child_result::output holds;
// the rest is passed on to a sink, when the caller gives one, or dropped.
constexpr std::uint64_t kept_output_bytes = 1 << 20;

struct child_result {
    int wait_status = 0;           // as waitpid reports it
    std::string output;            // the child's standard output (its first kept_output_bytes)
    std::string output_end;        // the last bytes of that output, where a last line is found
    bool output_cut = false;       // the output was longer than `output`
    bool output_passed_on = true;  // every byte reached the sink, when there was one
    std::string errors;            // the child's standard error (its first kept_output_bytes)
    std::string message;           // the result pipe's bytes (the reading run_in_child only)
    double seconds = 0;            // wall-clock lifetime of the child
    double cpu_seconds = 0;        // its user and system CPU time (getrusage's reading)
    bool timed_out = false;        // ended by the parent at the time limit

    bool exited() const;
    int exit_status() const;  // valid when exited()
    // Ended by a signal that the process's own faults do not raise (SIGKILL
    // from the kernel's out-of-memory killer or a person, SIGTERM, SIGINT,
    // SIGHUP), and not by the parent's time limit.
    bool killed_from_outside() const;
    // "exited with status 3", "killed by signal 11 (Segmentation fault)".
    std::string how_it_ended() const;
};

// How a child that did not get to run `body` to its end exits: an exception
// escaped `body`, or the child could not redirect its standard output before
// it started.  Both lie in the range of sysexits.h that no plug-in's solve
// reaches through the host, apart from fuel exhaustion's 87.
constexpr int child_body_failed_status = 70;   // EX_SOFTWARE
constexpr int child_setup_failed_status = 71;  // EX_OSERR

// The parent's end of the result pipe.  Reads wait for the child until its
// time limit; once that has passed the child is killed (SIGKILL), and the
// reads go on with what it wrote before, to the end of the stream.
class result_pipe {
public:
    result_pipe(int fd, pid_t child, std::optional<std::chrono::steady_clock::time_point> deadline)
        : fd_(fd), child_(child), deadline_(deadline) {}

    // Fills `into` with the next `size` bytes; false when the stream ended
    // before (every writer closed it).
    bool read_exactly(void *into, std::uint64_t size);
    // Reads and drops the rest of the stream.
    void drain();
    bool timed_out() const { return timed_out_; }

private:
    bool fill();

    int fd_;
    pid_t child_;
    std::optional<std::chrono::steady_clock::time_point> deadline_;
    bool timed_out_ = false;
    char buffer_[1 << 16];
    std::size_t begin_ = 0, end_ = 0;
};

struct child_options {
    // The child is killed (SIGKILL) and reported with timed_out once it has
    // run this long.
    std::optional<double> time_limit;
    // Where the child's standard output goes once it has ended, whole;
    // null: only child_result::output keeps it.
    std::FILE *output_sink = nullptr;
};

// `body` gets the write end of the result pipe.  When it returns, the child
// flushes standard output and ends with _exit(0); an exception escaping it
// ends the child with child_body_failed_status.  `read` gets the parent's
// end while the child runs; whatever it leaves unread is drained.
child_result run_in_child(const child_options &options,
                          const std::function<void(int result_fd)> &body,
                          const std::function<void(result_pipe &pipe)> &read);

// The same with the whole result stream read into child_result::message.
child_result run_in_child(const std::function<void(int result_fd)> &body);
child_result run_in_child(std::optional<double> time_limit,
                          const std::function<void(int result_fd)> &body);

// Writes all of `bytes` to `fd`, retrying short writes.
void write_all(int fd, const std::string &bytes);
void write_all(int fd, const void *bytes, std::uint64_t size);

}  // namespace zoq_host
