#include "evaluation/run_scheduler.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <memory>
#include <stdexcept>

#include "library/child_process.h"
#include "library/input_error.h"

namespace zoq_evaluation {
namespace {

[[noreturn]] void system_failure(const std::string &what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// The signal handlers' only action: one byte with the signal's number into
// a pipe that the runner polls, so that a signal is seen between units
// and never in the middle of writing a row.
int stop_pipe[2] = {-1, -1};

void note_stop_signal(int signal) {
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t wrote = write(stop_pipe[1], &number, 1);
    errno = saved;
}

void kill_own_group(int) {
    if (running_solver_group > 0) kill(-static_cast<pid_t>(running_solver_group), SIGKILL);
    kill(0, SIGKILL);
}

// How long the runner's cleanup waits for the workers' handlers to end
// their external solvers' groups before it kills the workers outright.
constexpr auto worker_grace = std::chrono::milliseconds(200);

struct worker {
    pid_t pid = -1;
    int command_fd = -1;           // the runner writes units here; closed when none are left
    int result_fd = -1;            // the worker writes one line per unit here
    std::string pending;           // bytes of a line not yet complete
    std::deque<work_unit> queued;  // handed out, not yet reported, oldest first
};

bool read_exactly(int fd, void *into, std::size_t size) {
    auto *bytes = static_cast<char *>(into);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = read(fd, bytes + done, size - done);
        if (got > 0) {
            done += static_cast<std::size_t>(got);
        } else if (got == 0 || errno != EINTR) {
            return false;
        }
    }
    return true;
}

// One line to the runner; a failed write means the runner is gone.
void report_unit(int result_fd, unit_result result) {
    for (char &c : result.text)
        if (c == '\n') c = ' ';
    try {
        zoq_host::write_all(result_fd, static_cast<char>(result.what) + result.text + "\n");
    } catch (const std::exception &) {
        _exit(1);
    }
}

[[noreturn]] void worker_main(const std::function<std::string(const work_unit &)> &run_unit,
                              int command_fd, int result_fd, pid_t runner) {
    setpgid(0, 0);
    struct sigaction action{};
    action.sa_handler = &kill_own_group;
    sigaction(SIGTERM, &action, nullptr);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The runner may have died before the request above took effect.
    if (getppid() != runner) kill_own_group(0);

    work_unit unit;
    while (read_exactly(command_fd, &unit, sizeof unit)) {
        // The run's solve process is a child of this worker and in its
        // group, so the worker's SIGTERM handler ends it too.
        unit_result result;
        try {
            result.text = run_unit(unit);
        } catch (const zoq_host::input_error &error) {
            result = {unit_result::kind::input_error, error.what()};
        } catch (const std::exception &error) {
            result = {unit_result::kind::failure, error.what()};
        }
        report_unit(result_fd, result);
    }
    _exit(0);
}

// The runner's side: the workers, the signal dispositions it replaced, and
// the cleanup that ends whatever is still running.
class runner_state {
public:
    runner_state() {
        if (pipe2(stop_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
            system_failure("creating the signal pipe");
        struct sigaction action{};
        action.sa_handler = &note_stop_signal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &old_interrupt_);
        sigaction(SIGTERM, &action, &old_terminate_);
        struct sigaction ignore{};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ignore, &old_pipe_);
    }

    ~runner_state() {
        // SIGTERM first: each worker's handler ends its external solver's
        // process group, which SIGKILL to the worker alone would leave.
        for (const worker &each : workers) kill(each.pid, SIGTERM);
        const auto give_up = std::chrono::steady_clock::now() + worker_grace;
        std::vector<bool> ended(workers.size(), false);
        for (std::size_t i = 0; i < workers.size(); ++i)
            while (std::chrono::steady_clock::now() < give_up) {
                const pid_t done = waitpid(workers[i].pid, nullptr, WNOHANG);
                if (done == workers[i].pid || (done < 0 && errno != EINTR)) {
                    ended[i] = true;
                    break;
                }
                poll(nullptr, 0, 5);
            }
        for (std::size_t i = 0; i < workers.size(); ++i) {
            if (ended[i]) {
                workers[i].pid = -1;
                finish(workers[i]);
                continue;
            }
            kill(-workers[i].pid, SIGKILL);
            kill(workers[i].pid, SIGKILL);
        }
        for (worker &each : workers) finish(each);
        sigaction(SIGINT, &old_interrupt_, nullptr);
        sigaction(SIGTERM, &old_terminate_, nullptr);
        sigaction(SIGPIPE, &old_pipe_, nullptr);
        close(stop_pipe[0]);
        close(stop_pipe[1]);
        stop_pipe[0] = stop_pipe[1] = -1;
    }

    void start_worker(const std::function<std::string(const work_unit &)> &run_unit) {
        int command[2], result[2];
        if (pipe2(command, O_CLOEXEC) != 0) system_failure("creating a worker pipe");
        if (pipe2(result, O_CLOEXEC) != 0) {
            close(command[0]);
            close(command[1]);
            system_failure("creating a worker pipe");
        }
        std::fflush(nullptr);
        const pid_t runner = getpid();
        const pid_t pid = fork();
        if (pid < 0) {
            for (int fd : {command[0], command[1], result[0], result[1]}) close(fd);
            system_failure("starting a worker process");
        }
        if (pid == 0) {
            sigaction(SIGINT, &old_interrupt_, nullptr);
            sigaction(SIGPIPE, &old_pipe_, nullptr);
            close(stop_pipe[0]);
            close(stop_pipe[1]);
            for (const worker &other : workers) {
                close(other.command_fd);
                close(other.result_fd);
            }
            close(command[1]);
            close(result[0]);
            worker_main(run_unit, command[0], result[1], runner);
        }
        // Also here, so that the group exists before the runner may kill it.
        setpgid(pid, pid);
        close(command[0]);
        close(result[1]);
        workers.push_back(worker{pid, command[1], result[0], {}, {}});
    }

    // Closes a worker's pipes and waits for it.
    static void finish(worker &each) {
        if (each.command_fd >= 0) close(each.command_fd);
        if (each.result_fd >= 0) close(each.result_fd);
        each.command_fd = each.result_fd = -1;
        if (each.pid > 0)
            while (waitpid(each.pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        each.pid = -1;
    }

    std::vector<worker> workers;

private:
    struct sigaction old_interrupt_{}, old_terminate_{}, old_pipe_{};
};

// Units a worker holds at once: the one it runs and the next, so that it
// starts the next without waiting for the runner to read its report.
constexpr std::size_t units_per_worker = 2;

// Tops the worker's queue up, or tells it that no unit is left.
void hand_out(worker &each, const scheduler_callbacks &callbacks) {
    while (each.command_fd >= 0 && each.queued.size() < units_per_worker) {
        const std::optional<work_unit> unit = callbacks.next_unit();
        if (!unit) {
            close(each.command_fd);
            each.command_fd = -1;
            return;
        }
        each.queued.push_back(*unit);
        zoq_host::write_all(each.command_fd,
                            std::string(reinterpret_cast<const char *>(&*unit), sizeof *unit));
    }
}

// Handles every complete line the worker sent; false once it has closed
// its pipe.
bool take_results(worker &each, const scheduler_callbacks &callbacks) {
    char buffer[1 << 16];
    const ssize_t got = read(each.result_fd, buffer, sizeof buffer);
    if (got < 0) {
        if (errno == EINTR) return true;
        system_failure("reading from a worker process");
    }
    if (got == 0) {
        if (!each.queued.empty())
            throw std::runtime_error("a worker process ended in the middle of run " +
                                     std::to_string(each.queued.front().run));
        return false;
    }
    each.pending.append(buffer, static_cast<std::size_t>(got));
    std::size_t newline;
    while ((newline = each.pending.find('\n')) != std::string::npos) {
        if (each.queued.empty() || newline == 0)
            throw std::runtime_error("a worker process sent an unexpected line");
        const unit_result result{static_cast<unit_result::kind>(each.pending[0]),
                                 each.pending.substr(1, newline - 1)};
        each.pending.erase(0, newline + 1);
        const work_unit unit = each.queued.front();
        each.queued.pop_front();
        callbacks.on_result(unit, result);
        hand_out(each, callbacks);
    }
    return true;
}

}  // namespace

struct run_scheduler::state : runner_state {};

run_scheduler::run_scheduler(unsigned jobs, std::function<std::string(const work_unit &)> run_unit)
    : run_unit_(std::move(run_unit)), state_(std::make_unique<state>()) {
    for (unsigned started = 0; started < jobs; ++started) state_->start_worker(run_unit_);
}

run_scheduler::~run_scheduler() = default;

scheduler_end run_scheduler::run(const scheduler_callbacks &callbacks) {
    std::vector<worker> &workers = state_->workers;
    for (std::size_t i = workers.size(); i-- > 0;) {
        hand_out(workers[i], callbacks);
        if (workers[i].queued.empty()) {
            runner_state::finish(workers[i]);
            workers.erase(workers.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    while (!workers.empty()) {
        std::vector<pollfd> watched{{stop_pipe[0], POLLIN, 0}};
        for (const worker &each : workers) watched.push_back({each.result_fd, POLLIN, 0});
        const int ready = poll(watched.data(), watched.size(), tick_ms);
        if (ready < 0 && errno != EINTR) system_failure("waiting for the worker processes");
        unsigned char signal = 0;
        if (read(stop_pipe[0], &signal, 1) == 1) return scheduler_end{signal};
        for (std::size_t i = workers.size(); i-- > 0;) {
            if (watched[i + 1].revents == 0) continue;
            if (!take_results(workers[i], callbacks)) {
                runner_state::finish(workers[i]);
                workers.erase(workers.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
        callbacks.on_tick();
    }
    return scheduler_end{0};
}

unsigned available_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    const int count = CPU_COUNT(&set);
    return count > 0 ? static_cast<unsigned>(count) : 1;
}

}  // namespace zoq_evaluation
