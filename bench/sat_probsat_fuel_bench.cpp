// zoq_sat_probsat_fuel_bench: the fuel the metered sat_probsat solver
// charges, exactly, on the benchmarks' generated instances.
//
// Solves each instance with flip limits of A and B flips per variable, both
// below what the instance needs, so that both runs end exhausted after
// exactly that many flips: the difference of their fuel over the difference
// of their flips is the search's fuel per flip between the two points, with
// set-up cancelled out.  With A = 1 and B = 35 (sat_varnel's flip limit)
// the figure compares with zoq_fuel_bench's search/flip; a later pair shows
// the walk once most clauses are satisfied.  Decimation is off: these are
// the walk's own figures (it would leave the walk too little to measure).
//
// Usage: zoq_sat_probsat_fuel_bench [VARIABLES...]   (default: 10000 100000)
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "bench_instances.h"
#include "fuel_bench_support.h"
#include "satisfiability/sat_probsat/solver.h"

namespace {

namespace sat_probsat = zoq_algorithms::satisfiability::sat_probsat;
using namespace zoq_bench;

constexpr int instances_per_size = 2;

struct solve_fuel {
    std::int64_t fuel;
    std::uint64_t flips;
    bool exhausted;
};

solve_fuel solve_with_limit(const zoq_challenge &abi, std::uint64_t flips_per_variable) {
    sat_probsat::search_parameters parameters;
    parameters.flips_per_variable = flips_per_variable;
    parameters.decimation = sat_probsat::search_parameters::decimation_kind::none;
    const zoq_save_solution_table table = discarding_table();
    solve_fuel result{0, 0, false};
    result.fuel = fuel_of([&] {
        const auto outcome = sat_probsat::solve(abi, parameters, nullptr, table);
        result.flips = outcome.flips;
        result.exhausted =
            outcome.end == zoq_algorithms::satisfiability::sat_varnel::search_end::exhausted;
    });
    return result;
}

void run_size(std::uint64_t num_variables) {
    constexpr std::uint64_t points[] = {1, 35, 200};
    std::int64_t fuel[3] = {};
    std::uint64_t flips[3] = {};
    std::uint64_t clauses = 0;
    for (int i = 0; i < instances_per_size; ++i) {
        const Challenge challenge = benchmark_instance(num_variables, i);
        clauses += challenge.as_abi()->clauses.length;
        for (int p = 0; p < 3; ++p) {
            const solve_fuel solved = solve_with_limit(*challenge.as_abi(), points[p]);
            if (!solved.exhausted)
                std::fprintf(stderr,
                             "note: instance %d solved within %" PRIu64 " flips per variable\n", i,
                             points[p]);
            fuel[p] += solved.fuel;
            flips[p] += solved.flips;
        }
    }
    const auto per_flip = [&](int a, int b) {
        return static_cast<double>(fuel[b] - fuel[a]) / static_cast<double>(flips[b] - flips[a]);
    };
    std::printf("%9" PRIu64 " %9" PRIu64 " %14.2f %14.2f %14.2f\n", num_variables,
                clauses / instances_per_size, per_flip(0, 1), per_flip(1, 2),
                static_cast<double>(fuel[1]) / static_cast<double>(flips[1]));
}

}  // namespace

int main(int argc, char **argv) {
    std::vector<std::uint64_t> sizes;
    if (!variable_counts(argc, argv, "zoq_sat_probsat_fuel_bench", sizes)) return 2;
    __fuel_remaining = INT64_MAX / 2;
    std::printf("sat_probsat, metered, clause ratio %u permille, %d instances per size\n\n",
                clause_ratio_permille, instances_per_size);
    std::printf("%9s %9s %14s %14s %14s\n", "variables", "clauses", "search/flip", "later/flip",
                "solve/flip");
    std::printf("%9s %9s %14s %14s %14s\n", "", "", "(1 to 35/var)", "(35 to 200)", "(at 35/var)");
    for (const std::uint64_t size : sizes) run_size(size);
    return 0;
}
