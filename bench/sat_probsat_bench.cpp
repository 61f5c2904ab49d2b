// zoq_sat_probsat_bench: flips and time to solve of the sat_probsat search,
// natively and unmetered, on the benchmarks' generated instances; for
// choosing its algorithm and defaults by measurement.
//
// Usage: zoq_sat_probsat_bench VARIABLES INSTANCES [CB EPS [FLIPS_PER_VARIABLE]]
// Prints one line per instance (flips per variable, seconds, solved) and the
// median flips per variable over the instances solved.  With UNIFORM_PICK
// set the walk draws its clause; with NO_DECIMATION set the walk takes the
// whole formula at every size (otherwise the flips are the walk's on what
// decimation left, and the seconds include decimation).
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_instances.h"
#include "satisfiability/sat_probsat/solver.h"

namespace {

namespace sat_probsat = zoq_algorithms::satisfiability::sat_probsat;
using namespace zoq_bench;

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3 && argc != 5 && argc != 6) {
        std::fprintf(stderr,
                     "usage: zoq_sat_probsat_bench VARIABLES INSTANCES [CB EPS "
                     "[FLIPS_PER_VARIABLE]]\n");
        return 2;
    }
    const std::uint64_t n = std::strtoull(argv[1], nullptr, 10);
    const int instances = std::atoi(argv[2]);
    sat_probsat::search_parameters parameters;
    if (argc >= 5) {
        parameters.cb = std::atof(argv[3]);
        parameters.eps = std::atof(argv[4]);
    }
    if (argc == 6) parameters.flips_per_variable = std::strtoull(argv[5], nullptr, 10);
    if (std::getenv("UNIFORM_PICK") != nullptr)
        parameters.pick = sat_probsat::search_parameters::clause_pick::uniform;
    if (std::getenv("NO_DECIMATION") != nullptr)
        parameters.decimation = sat_probsat::search_parameters::decimation_kind::none;
    std::printf("sat_probsat, %" PRIu64 " variables, ratio %u permille, cb %.3f, eps %.3f\n", n,
                clause_ratio_permille, parameters.cb, parameters.eps);
    std::vector<double> solved_flips;
    double total_seconds = 0;
    for (int i = 0; i < instances; ++i) {
        const Challenge challenge = benchmark_instance(n, i);
        const zoq_save_solution_table table = discarding_table();
        const auto start = clock_type::now();
        const auto outcome = sat_probsat::solve(*challenge.as_abi(), parameters, nullptr, table);
        const double seconds = seconds_since(start);
        total_seconds += seconds;
        const bool solved =
            outcome.end == zoq_algorithms::satisfiability::sat_varnel::search_end::solved;
        const double per_variable = static_cast<double>(outcome.flips) / static_cast<double>(n);
        if (solved) solved_flips.push_back(per_variable);
        std::printf("instance %3d: %10.1f flips/variable %8.3f s %s (%.1f Mflips/s)\n", i,
                    per_variable, seconds, solved ? "solved" : "unsolved",
                    static_cast<double>(outcome.flips) / seconds / 1e6);
        std::fflush(stdout);
    }
    std::sort(solved_flips.begin(), solved_flips.end());
    std::printf("solved %zu of %d; median flips/variable of the solved %.1f; %.2f s in all\n",
                solved_flips.size(), instances,
                solved_flips.empty() ? 0.0 : solved_flips[solved_flips.size() / 2], total_seconds);
    return 0;
}
