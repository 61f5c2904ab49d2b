// zoq_fuel_bench: the fuel a metered plug-in's solve charges, exactly.
//
// Links the module's sources compiled with the metering pass, as the
// plug-ins' are, and reads the fuel budget before and after each metered
// call on the same generated instances as the other benchmarks.  Fuel is
// deterministic, so one run on any machine of the target (qemu included)
// gives the figures.
//
// sat_varnel (the default): set-up alone (the input measured, simplification
// and walk state), then a whole solve; per size, the set-up fuel per input clause, the
// search's fuel per flip (the solve less its set-up), the whole solve's fuel
// per flip, and the fuel of a solve.
//
// sat_probsat: each instance solved with flip limits of A and B flips per
// variable, both below what the instance needs, so that both runs end
// exhausted after exactly that many flips: the difference of their fuel
// over the difference of their flips is the search's fuel per flip between
// the two points, with set-up cancelled out.  With A = 1 and B = 35
// (sat_varnel's flip limit) the figure compares with sat_varnel's
// search/flip; a later pair shows the walk once most clauses are satisfied.
// Decimation is off: these are the walk's own figures (it would leave the
// walk too little to measure); the rest are the defaults.
//
// Usage: zoq_fuel_bench [--plugin NAME] [VARIABLES...]
//        (default: sat_varnel; 10000 100000)
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_instances.h"
#include "bench_solver.h"
#include "fuel_bench_set_up.h"
#include "fuel_bench_support.h"

namespace {

using namespace zoq_bench;

constexpr int instances_per_size = 2;

void run_sat_varnel_size(const bench_solver &solver, std::uint64_t num_variables) {
    std::int64_t set_up_fuel = 0, solve_fuel = 0;
    std::uint64_t flips = 0, clauses = 0;
    for (int i = 0; i < instances_per_size; ++i) {
        const Challenge challenge = benchmark_instance(num_variables, i);
        const zoq_challenge &abi = *challenge.as_abi();
        clauses += abi.clauses.length;
        bool conflict = false;
        set_up_fuel += fuel_of([&] { conflict = set_up_alone(abi); });
        if (conflict) std::fprintf(stderr, "note: instance simplified to a conflict\n");
        const zoq_save_solution_table table = discarding_table();
        solve_fuel += fuel_of([&] { flips += solver.solve(abi, table).flips; });
    }
    std::printf("%9" PRIu64 " %9" PRIu64 " %14.2f %14.2f %14.2f %16" PRId64 "\n", num_variables,
                clauses / instances_per_size,
                static_cast<double>(set_up_fuel) / static_cast<double>(clauses),
                static_cast<double>(solve_fuel - set_up_fuel) / static_cast<double>(flips),
                static_cast<double>(solve_fuel) / static_cast<double>(flips),
                solve_fuel / instances_per_size);
}

struct limited_solve {
    std::int64_t fuel;
    std::uint64_t flips;
    bool exhausted;
};

limited_solve solve_with_limit(bench_solver solver, const zoq_challenge &abi,
                               std::uint64_t flips_per_variable) {
    solver.probsat_parameters().flips_per_variable = flips_per_variable;
    solver.probsat_parameters().decimation = sat_probsat::search_parameters::decimation_kind::none;
    const zoq_save_solution_table table = discarding_table();
    limited_solve result{0, 0, false};
    result.fuel = fuel_of([&] {
        const walk::search_outcome outcome = solver.solve(abi, table);
        result.flips = outcome.flips;
        result.exhausted = outcome.end == walk::search_end::exhausted;
    });
    return result;
}

void run_sat_probsat_size(const bench_solver &solver, std::uint64_t num_variables) {
    constexpr std::uint64_t points[] = {1, 35, 200};
    std::int64_t fuel[3] = {};
    std::uint64_t flips[3] = {};
    std::uint64_t clauses = 0;
    for (int i = 0; i < instances_per_size; ++i) {
        const Challenge challenge = benchmark_instance(num_variables, i);
        clauses += challenge.as_abi()->clauses.length;
        for (int p = 0; p < 3; ++p) {
            const limited_solve solved = solve_with_limit(solver, *challenge.as_abi(), points[p]);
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
    std::vector<std::string> arguments = arguments_of(argc, argv);
    const bench_solver solver = bench_solver::from_arguments("zoq_fuel_bench", arguments);
    std::vector<std::uint64_t> sizes;
    if (!variable_counts(arguments, "zoq_fuel_bench", sizes)) return 2;
    __fuel_remaining = INT64_MAX / 2;
    std::printf("%s, metered, clause ratio %u permille, %d instances per size\n\n", solver.name(),
                clause_ratio_permille, instances_per_size);
    if (solver.which() == bench_solver::algorithm::sat_varnel) {
        std::printf("%9s %9s %14s %14s %14s %16s\n", "variables", "clauses", "set-up/clause",
                    "search/flip", "solve/flip", "fuel/solve");
        for (const std::uint64_t size : sizes) run_sat_varnel_size(solver, size);
    } else {
        std::printf("%9s %9s %14s %14s %14s\n", "variables", "clauses", "search/flip", "later/flip",
                    "solve/flip");
        std::printf("%9s %9s %14s %14s %14s\n", "", "", "(1 to 35/var)", "(35 to 200)",
                    "(at 35/var)");
        for (const std::uint64_t size : sizes) run_sat_probsat_size(solver, size);
    }
    return 0;
}
