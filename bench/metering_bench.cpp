// zoq_metering_bench: what metering costs the solver.
//
// Loads a plug-in's two builds from the same sources, metered and unmetered
// (libzoq.so and libzoq_unmetered.so for sat_varnel, the default;
// libsat_probsat.so and libsat_probsat_unmetered.so with `--plugin
// sat_probsat`), into one process (RTLD_LOCAL: both export the same names)
// and calls each one's entry_point on the same generated instances at clause
// ratio 4200, alternating which goes first.  Per size it reports the mean
// time of a call of each, their ratio (metered over unmetered, from the sums
// of this one run), and the fuel that a call charges per flip (the flips
// counted by the plain solver on the same instance, which makes the same
// draws).
//
// Usage: zoq_metering_bench [--plugin NAME] [ROUNDS]   (default 3)
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_instances.h"
#include "bench_plugin.h"
#include "bench_solver.h"
#include "satisfiability/records.h"
#include "zoq/plugin_abi.h"

namespace {

using namespace zoq_bench;

constexpr size_plan plans[] = {{10'000, 4}, {100'000, 2}};

std::uint64_t plain_flips(const bench_solver &solver, const Challenge &challenge) {
    const zoq_save_solution_table table = discarding_table();
    return solver.solve(*challenge.as_abi(), table).flips;
}

void run_plan(const bench_solver &solver, plugin &metered, plugin &unmetered, const size_plan &plan,
              int rounds) {
    double metered_seconds = 0, unmetered_seconds = 0;
    std::int64_t fuel = 0;
    std::uint64_t flips = 0, clauses = 0;
    int calls = 0;
    for (int i = 0; i < plan.instances; ++i) {
        const Challenge challenge = benchmark_instance(plan.num_variables, i);
        clauses = challenge.clauses.size();
        const std::uint64_t instance_flips = plain_flips(solver, challenge);
        for (int round = 0; round < rounds; ++round) {
            // Alternate the order, so that neither always finds a warm cache.
            const bool metered_first = (i + round) % 2 == 0;
            plugin::call_cost first =
                (metered_first ? metered : unmetered).solve(*challenge.as_abi());
            plugin::call_cost second =
                (metered_first ? unmetered : metered).solve(*challenge.as_abi());
            const plugin::call_cost &m = metered_first ? first : second;
            const plugin::call_cost &u = metered_first ? second : first;
            metered_seconds += m.seconds;
            unmetered_seconds += u.seconds;
            fuel += m.fuel;
            flips += instance_flips;
            ++calls;
        }
    }
    std::printf("%9" PRIu64 " %9" PRIu64 " %6d %12.1f %12.1f %8.3f %10.1f %14.0f\n",
                plan.num_variables, clauses, calls, 1e3 * unmetered_seconds / calls,
                1e3 * metered_seconds / calls, metered_seconds / unmetered_seconds,
                static_cast<double>(fuel) / static_cast<double>(flips),
                static_cast<double>(fuel) / calls);
}

}  // namespace

int main(int argc, char **argv) {
    std::vector<std::string> arguments = arguments_of(argc, argv);
    const bench_solver solver = bench_solver::from_arguments("zoq_metering_bench", arguments);
    int rounds = 3;
    if (arguments.size() > 1) {
        std::fprintf(stderr, "usage: zoq_metering_bench [--plugin NAME] [ROUNDS]\n");
        return 2;
    }
    if (arguments.size() == 1) {
        const char *text = arguments[0].c_str();
        char *end = nullptr;
        const long wanted = std::strtol(text, &end, 10);
        if (end == text || *end != '\0' || wanted < 1 || wanted > 1000) {
            std::fprintf(stderr, "zoq_metering_bench: ROUNDS must be 1 to 1000, not '%s'\n", text);
            return 2;
        }
        rounds = static_cast<int>(wanted);
    }
    const bool probsat = solver.which() == bench_solver::algorithm::sat_probsat;
    plugin metered(probsat ? ZOQ_SAT_PROBSAT_METERED_PLUGIN_PATH : ZOQ_METERED_PLUGIN_PATH);
    plugin unmetered(probsat ? ZOQ_SAT_PROBSAT_UNMETERED_PLUGIN_PATH : ZOQ_UNMETERED_PLUGIN_PATH);
    std::printf("%s through entry_point, clause ratio %u permille, %d rounds\n\n", solver.name(),
                clause_ratio_permille, rounds);
    std::printf("%9s %9s %6s %12s %12s %8s %10s %14s\n", "variables", "clauses", "calls",
                "unmetered ms", "metered ms", "ratio", "fuel/flip", "fuel/call");
    for (const size_plan &plan : plans) run_plan(solver, metered, unmetered, plan, rounds);
    return 0;
}
