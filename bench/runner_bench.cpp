// zoq_runner_bench TRACK RUNS JOBS: the bare cost of RUNS isolated solves,
// JOBS at a time, without the evaluation runner around them.
//
// JOBS processes each take every JOBS-th run and do what one run of
// `zoq evaluate` does at its core: derive the run's seed, generate its
// instance and call solve_isolated with the largest fuel budget.  Nothing
// is recorded, no row is made, no worker is handed units.  The figure to
// hold `zoq evaluate --track TRACK --runs RUNS --jobs JOBS` against is the
// runs per second printed here.
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "evaluation/run_seeds.h"
#include "library/instance_generation.h"
#include "library/solve_run.h"
#include "library/text_forms.h"

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: zoq_runner_bench TRACK RUNS JOBS\n");
        return 2;
    }
    const auto track = zoq_host::parse_track(argv[1]);
    const std::uint64_t runs = std::strtoull(argv[2], nullptr, 10);
    const unsigned jobs = static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10));
    if (runs == 0 || jobs == 0) return 2;
    const zoq_host::seed_bytes base{};
    const auto started = std::chrono::steady_clock::now();
    std::vector<pid_t> children;
    for (unsigned job = 0; job < jobs; ++job) {
        const pid_t child = fork();
        if (child < 0) return 1;
        if (child == 0) {
            for (std::uint64_t run = job; run < runs; run += jobs) {
                zoq_host::solve_request request;
                request.seed = zoq_evaluation::run_seed(base, run);
                const zoq_host::cnf_formula formula =
                    zoq_host::generate_formula(request.seed, track);
                request.formula = &formula;
                request.fuel_budget = INT64_MAX;
                if (zoq_host::solve_isolated(ZOQ_PLUGIN_PATH, request).status !=
                    zoq_host::solve_status::ok)
                    _exit(1);
            }
            _exit(0);
        }
        children.push_back(child);
    }
    bool all_ok = true;
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        all_ok = all_ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("%llu bare isolated solves of %s, %u at a time: %.3f s, %.1f runs/s%s\n",
                static_cast<unsigned long long>(runs), argv[1], jobs, seconds,
                static_cast<double>(runs) / seconds, all_ok ? "" : " (some solve did not end ok)");
    return all_ok ? 0 : 1;
}
