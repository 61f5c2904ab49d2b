// zoq_fuel_bench: the fuel the metered solver charges, exactly.
//
// Links the module's sources compiled with the metering pass, as the
// plug-in's are, and reads the fuel budget before and after each metered
// call on the same generated instances as the other benchmarks: set-up
// alone (simplification and walk state), then a whole solve.  Fuel is
// deterministic, so one run on any machine of the target (qemu included)
// gives the figures: per size, the set-up fuel per input clause, the
// search's fuel per flip (the solve less its set-up), and the whole solve's
// fuel per flip.
//
// Usage: zoq_fuel_bench [VARIABLES...]   (default: 10000 100000)
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "bench_instances.h"
#include "fuel_bench_support.h"
#include "satisfiability/sat_varnel/mod.h"
#include "satisfiability/walk/set_up.h"

namespace {

namespace sat_varnel = zoq_algorithms::satisfiability::sat_varnel;
using namespace zoq_bench;

constexpr int instances_per_size = 2;

void run_size(std::uint64_t num_variables) {
    std::int64_t set_up_fuel = 0, solve_fuel = 0;
    std::uint64_t flips = 0, clauses = 0;
    for (int i = 0; i < instances_per_size; ++i) {
        const Challenge challenge = benchmark_instance(num_variables, i);
        const zoq_challenge &abi = *challenge.as_abi();
        clauses += abi.clauses.length;
        set_up_fuel += fuel_of([&] {
            const sat_varnel::input_shape shape = sat_varnel::measure_input(abi);
            sat_varnel::with_layout_for(shape, [&]<typename layout>() {
                const auto start = sat_varnel::set_up<layout>(abi, shape);
                if (start.conflict)
                    std::fprintf(stderr, "note: instance simplified to a conflict\n");
            });
        });
        const zoq_save_solution_table table = discarding_table();
        solve_fuel += fuel_of([&] { flips += sat_varnel::solve(abi, nullptr, table).flips; });
    }
    std::printf("%9" PRIu64 " %9" PRIu64 " %14.2f %14.2f %14.2f %16" PRId64 "\n", num_variables,
                clauses / instances_per_size,
                static_cast<double>(set_up_fuel) / static_cast<double>(clauses),
                static_cast<double>(solve_fuel - set_up_fuel) / static_cast<double>(flips),
                static_cast<double>(solve_fuel) / static_cast<double>(flips),
                solve_fuel / instances_per_size);
}

}  // namespace

int main(int argc, char **argv) {
    std::vector<std::uint64_t> sizes;
    if (!variable_counts(argc, argv, "zoq_fuel_bench", sizes)) return 2;
    __fuel_remaining = INT64_MAX / 2;
    std::printf("sat_varnel, metered, clause ratio %u permille, %d instances per size\n\n",
                clause_ratio_permille, instances_per_size);
    std::printf("%9s %9s %14s %14s %14s %16s\n", "variables", "clauses", "set-up/clause",
                "search/flip", "solve/flip", "fuel/solve");
    for (const std::uint64_t size : sizes) run_size(size);
    return 0;
}
