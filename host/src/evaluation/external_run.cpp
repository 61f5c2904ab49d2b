/*
 * Runs one external solver program on an instance and turns what it printed and how it ended into
 * an outcome. The child leads its own process group, so limits and clean-up can signal all of that
 * group at once. The parent first learns over a pipe whether the program started, then loops: it
 * enforces the limits, empties both output pipes and checks for the child's end. After that it
 * kills the rest of the group, drains what is still in the pipes, reaps the remaining members for
 * their figures, and only then picks the status.
 */
#include "evaluation/external_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "evaluation/run_scheduler.h"
#include "evaluation/solver_answer.h"
#include "library/text_forms.h"

namespace zoq_evaluation {
namespace {

using clock_type = std::chrono::steady_clock;

// Also the longest one pass of the wait loop sleeps, so limits are looked at about this often even
// when the solver prints nothing.
constexpr auto sample_period = std::chrono::milliseconds(10);
// The time between SIGTERM at the deadline and the first SIGKILL.
constexpr auto kill_grace = std::chrono::seconds(1);
// How long the output may still come once the first process has ended and
// the group was killed (a process outside the group may hold the pipe).
constexpr auto drain_limit = std::chrono::seconds(1);
// The end of standard error kept for a failed run's message.
constexpr std::size_t kept_error_bytes = 2048;
// The processes of one tree the sampling counts at most.
constexpr std::size_t max_sampled_processes = 4096;

[[noreturn]] void system_failure(const std::string &what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

double seconds_of(const timeval &time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// A /proc file's text; what cannot be read (the process has just ended,
// which a read reports as ESRCH) reads as empty.
std::string proc_text(const std::string &path) {
    // Read in chunks up to end of file, since /proc files do not report their size. A failure
    // halfway drops what was read, so a caller never parses half a file.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "";
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            text.clear();
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    close(fd);
    return text;
}

// The resident bytes of `root` and its descendants.
std::uint64_t tree_resident_bytes(pid_t root) {
    // Walks the tree with a stack of pids. The second field of statm is the resident size in
    // pages: "1500 300 ..." with pages of 4096 bytes adds 300 * 4096 = 1228800. A process that has
    // ended reads as empty and adds nothing. Pages shared between processes count once for each of
    // them.
    static const std::uint64_t page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    std::vector<std::string> pending{std::to_string(root)};
    std::uint64_t bytes = 0;
    for (std::size_t seen = 0; !pending.empty() && seen < max_sampled_processes; ++seen) {
        const std::string pid = std::move(pending.back());
        pending.pop_back();
        const std::string statm = proc_text("/proc/" + pid + "/statm");
        const std::size_t blank = statm.find(' ');
        if (blank != std::string::npos)
            bytes += std::strtoull(statm.c_str() + blank, nullptr, 10) * page;
        const std::string tasks = "/proc/" + pid + "/task";
        // The kernel lists children by the thread that forked them, so every thread's list is
        // read, not only the main thread's.
        for (DIR *dir = opendir(tasks.c_str()); dir != nullptr;) {
            const dirent *entry = readdir(dir);
            if (entry == nullptr) {
                closedir(dir);
                break;
            }
            if (entry->d_name[0] == '.') continue;
            std::istringstream children(proc_text(tasks + "/" + entry->d_name + "/children"));
            for (std::string child; children >> child;) pending.push_back(child);
        }
    }
    return bytes;
}

// Setting the descriptor to -1 makes a second call harmless and lets poll skip the entry.
void close_fd(int &fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

struct pipe_pair {
    int read_end = -1, write_end = -1;
    pipe_pair() {
        int ends[2];
        // Close-on-exec keeps these ends out of the solver. For the report pipe it is also the
        // success signal: a working exec closes the write end, and the parent reads end of file.
        if (pipe2(ends, O_CLOEXEC) != 0) system_failure("creating a pipe for the solver");
        read_end = ends[0];
        write_end = ends[1];
    }
    ~pipe_pair() {
        close_fd(read_end);
        close_fd(write_end);
    }
    pipe_pair(const pipe_pair &) = delete;
    pipe_pair &operator=(const pipe_pair &) = delete;
};

// In the child: becomes the group's leader with the run's limits and
// descriptors, and runs the program; reports errno on `report` if that fails.
[[noreturn]] void start_program(char *const *argv, pid_t parent, int out, int err, int report) {
    setpgid(0, 0);
    // The death signal is not sent for a parent that ended before this call, so the parent's pid
    // is compared right after it. Swapping the two would leave a gap in which the solver could
    // outlive its runner.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    // Ignored signals and the blocked mask survive exec, so without this reset the solver could
    // inherit a state in which SIGTERM at the deadline does nothing.
    for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD})
        std::signal(signal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    const int null = open("/dev/null", O_RDONLY);
    // The copies made by dup2 do not carry the close-on-exec flag, so exactly descriptors 0, 1 and
    // 2 stay open across exec from here.
    if (null < 0 || dup2(null, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
        const int error = errno;
        [[maybe_unused]] const ssize_t wrote = write(report, &error, sizeof error);
        // _exit rather than exit: the child must not run the parent's exit handlers or flush its
        // copy of the parent's buffered output.
        _exit(127);
    }
    // Returns only on failure. There is no PATH search, so the first argument has to be the
    // program's path.
    execv(argv[0], argv);
    const int error = errno;
    [[maybe_unused]] const ssize_t wrote = write(report, &error, sizeof error);
    _exit(127);
}

std::string how_signal_ended(int signal) {
    const char *name = strsignal(signal);
    return "killed by signal " + std::to_string(signal) +
           (name ? std::string(" (") + name + ")" : "");
}

}  // namespace

external_outcome run_external_solver(const std::vector<std::string> &arguments,
                                     const zoq_host::cnf_formula &formula,
                                     const external_limits &limits) {
    // The pointers refer into `arguments`, which must hold at least the program and outlives the
    // fork. The closing null is what execv stops at.
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    // Processes whose parent ends are reparented to this one, and reaped
    // below with their CPU time.
    prctl(PR_SET_CHILD_SUBREAPER, 1);

    pipe_pair out, err, report;
    solver_answer answer(formula.num_variables);
    std::string error_tail;
    const pid_t parent = getpid();
    const clock_type::time_point started = clock_type::now();
    const pid_t pid = fork();
    if (pid < 0) system_failure("starting the solver's process");
    if (pid == 0)
        start_program(argv.data(), parent, out.write_end, err.write_end, report.write_end);
    // Also here, so that the group exists before it may be signalled.
    setpgid(pid, pid);
    running_solver_group = pid;
    // The parent's copies of the write ends must go before the read below: while one is open, the
    // pipe never reports end of file and that read would block for good.
    close_fd(out.write_end);
    close_fd(err.write_end);
    close_fd(report.write_end);

    external_outcome outcome;
    int exec_error = 0;
    ssize_t got;
    // Blocks until exec has happened (0 bytes) or failed (one int holding errno).
    while ((got = read(report.read_end, &exec_error, sizeof exec_error)) < 0 && errno == EINTR) {
    }

    int status = 0;
    rusage usage{};
    bool reaped = false, timed_out = false, over_memory = false;
    std::uint64_t sampled_peak = 0;
    std::optional<clock_type::time_point> kill_at;
    clock_type::time_point next_sample = started;
    // Counted from before the fork, so starting the process is part of the limited time.
    const std::optional<clock_type::time_point> deadline =
        limits.seconds
            ? std::optional(started + std::chrono::duration_cast<clock_type::duration>(
                                          std::chrono::duration<double>(*limits.seconds)))
            : std::nullopt;
    clock_type::time_point ended = started;
    const auto take = [&](int &fd, bool is_output) {
        char buffer[1 << 16];
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count > 0) {
            if (is_output) {
                answer.add(buffer, static_cast<std::size_t>(count));
            } else {
                error_tail.append(buffer, static_cast<std::size_t>(count));
                // Keeps the end of the text: 2000 bytes held plus 100 new ones make 2100, and the
                // first 52 are dropped.
                if (error_tail.size() > kept_error_bytes)
                    error_tail.erase(0, error_tail.size() - kept_error_bytes);
            }
        } else if (count == 0 || errno != EINTR) {
            close_fd(fd);
        }
    };
    // The process's end wakes the wait at once where the kernel has
    // pidfd_open (Linux 5.3); elsewhere the wait ends with its timeout.
    int exit_fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    const auto poll_pipes = [&](int timeout_ms) {
        // A negative descriptor is skipped: a closed pipe, or no pidfd.
        pollfd watched[3] = {
            {out.read_end, POLLIN, 0}, {err.read_end, POLLIN, 0}, {exit_fd, POLLIN, 0}};
        if (poll(watched, 3, timeout_ms) > 0) {
            // Any event leads to a read, not just POLLIN: a hang-up without data reads as 0 and
            // closes the end, which would otherwise wake every later poll at once.
            if (watched[0].revents != 0) take(out.read_end, true);
            if (watched[1].revents != 0) take(err.read_end, false);
        }
    };
    if (got == sizeof exec_error) {
        // The child is reaped here because the loop below is skipped. No usage is taken, so a
        // program that could not start shows no CPU time of its own.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        reaped = true;
        ended = clock_type::now();
        outcome.status = "error";
        outcome.error = "cannot run '" + zoq_host::escaped(arguments.front()) +
                        "': " + std::strerror(exec_error);
    }
    while (!reaped) {
        const clock_type::time_point now = clock_type::now();
        if (deadline && now >= *deadline && !timed_out) {
            timed_out = true;
            kill(-pid, SIGTERM);
            kill_at = now + kill_grace;
        }
        // Sent again on each pass until the first process is reaped, which also catches members
        // forked in between.
        if (kill_at && now >= *kill_at) kill(-pid, SIGKILL);
        // At most once a period, however fast the output comes.
        if (limits.memory_bytes && !over_memory && now >= next_sample) {
            next_sample = now + sample_period;
            const std::uint64_t resident = tree_resident_bytes(pid);
            sampled_peak = std::max(sampled_peak, resident);
            if (resident > *limits.memory_bytes) {
                over_memory = true;
                kill(-pid, SIGKILL);
            }
        }
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(sample_period);
        // Rounded up, so that a deadline 3.2 ms away waits 4 ms; rounding down would wake too
        // early and spin on zero timeouts.
        if (deadline && !timed_out)
            wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(*deadline - now));
        poll_pipes(static_cast<int>(std::max<long long>(wait.count(), 0)));
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) {
            reaped = true;
            ended = clock_type::now();
        } else if (done < 0 && errno != EINTR) {
            system_failure("waiting for the solver's process");
        }
    }
    close_fd(exit_fd);
    // The run is its first process's: the rest of the group ends with it.
    kill(-pid, SIGKILL);
    // Output written just before the end may still sit in the pipes, and the answer can be in it.
    const clock_type::time_point drain_end = clock_type::now() + drain_limit;
    while ((out.read_end >= 0 || err.read_end >= 0) && clock_type::now() < drain_end)
        poll_pipes(10);
    answer.finish();
    double cpu = seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
    // Linux gives ru_maxrss in units of 1024 bytes.
    std::uint64_t peak = static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
    // Waits for the group's members left to this process, all sent SIGKILL above, until wait4
    // fails because none remain. CPU times add up, while peaks take the maximum, as they need not
    // have occurred together.
    for (;;) {
        int other_status;
        rusage other{};
        const pid_t done = wait4(-pid, &other_status, 0, &other);
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) break;
        cpu += seconds_of(other.ru_utime) + seconds_of(other.ru_stime);
        peak = std::max(peak, static_cast<std::uint64_t>(other.ru_maxrss) * 1024);
    }
    running_solver_group = 0;

    outcome.seconds = std::chrono::duration<double>(ended - started).count();
    outcome.cpu_seconds = cpu;
    // The sampled figure sums the tree at one moment: two processes of 300 MB each give 300 MB
    // from rusage but 600 MB from a sample. Without a memory limit nothing is sampled and it stays
    // 0.
    outcome.peak_rss_bytes = std::max(peak, sampled_peak);
    if (WIFEXITED(status)) outcome.exit_code = WEXITSTATUS(status);
    // Only a failed start has set a status by now.
    if (!outcome.status.empty()) return outcome;

    std::string trimmed = error_tail;
    while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == '\r'))
        trimmed.pop_back();
    const auto with_errors = [&](std::string message) {
        return trimmed.empty() ? message : message + "\n" + trimmed;
    };
    // The order decides. A limit that was hit outranks any answer, even one printed before the
    // kill. An answer in turn outranks the way the process ended, so a nonzero exit status or a
    // crash after it does not change the result.
    if (timed_out) {
        outcome.status = "time_limit";
        outcome.error =
            "ran past the time limit of " + zoq_host::seconds_text(limits.stated_seconds) + " s";
    } else if (over_memory) {
        outcome.status = "memory_limit";
        outcome.error = "its processes' resident memory passed the limit of " +
                        std::to_string(*limits.memory_bytes) + " bytes";
    } else if (answer.contradicts_itself()) {
        outcome.status = "wrong_model";
        outcome.error = "two different s-lines";
    } else if (answer.claimed() == solver_answer::claim::satisfiable) {
        // A claimed model counts only once it is checked against the formula; an empty fault means
        // it holds.
        outcome.error = answer.fault().empty() ? answer.model_fault(formula) : answer.fault();
        outcome.status = outcome.error.empty() ? "ok" : "wrong_model";
        outcome.satisfied = outcome.error.empty();
    } else if (answer.claimed() == solver_answer::claim::unsatisfiable) {
        outcome.status = "unsatisfiable";
    } else if (WIFSIGNALED(status)) {
        outcome.status = "crashed";
        outcome.error = with_errors(how_signal_ended(WTERMSIG(status)));
    } else {
        outcome.status = "unknown";
        // The exit code is present here, as a death by signal was handled in the branch above.
        if (outcome.exit_code != 0)
            outcome.error = with_errors("exited with status " + std::to_string(*outcome.exit_code) +
                                        " without an answer");
        else if (!answer.fault().empty())
            outcome.error = answer.fault();
    }
    return outcome;
}

}  // namespace zoq_evaluation
