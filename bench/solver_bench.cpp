// zoq_bench: how fast the sat_varnel solver runs natively, unmetered.
//
// For each instance size it generates instances at clause ratio 4200 from
// fixed seeds and reports, over all instances of that size:
// - flips per second of the whole solve (set-up included), the figure the
//   product is held to;
// - the set-up time alone (simplification and walk-state construction);
// - the peak bytes the solve holds, per input clause.
//
// The way the solver is run is one `solver_variant`.  Further variants, such
// as the built plug-ins with and without metering loaded from
// the build's own libzoq.so and libzoq_unmetered.so, fit in beside the plain
// one in `variants()`.
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_instances.h"
#include "library/host_allocator.h"
#include "satisfiability/records.h"
#include "satisfiability/sat_varnel/mod.h"
#include "satisfiability/walk/set_up.h"

namespace {

namespace sat_varnel = zoq_algorithms::satisfiability::sat_varnel;
using namespace zoq_bench;

// Small instances are quick, so more of them keep the timing steady.
// 1,000,000 variables is run only when named: its state outgrows the
// last-level cache, and one solve takes seconds.
constexpr size_plan plans[] = {{1'000, 40}, {10'000, 8}, {100'000, 3}, {1'000'000, 1}};
constexpr std::size_t default_plan_count = 3;

// What one solve cost.
struct measurement {
    double solve_seconds = 0;
    std::uint64_t flips = 0;  // 0 when the variant cannot tell
    bool solved = false;
    std::int64_t peak_bytes = 0;  // above what was live before the solve
};

struct solver_variant {
    const char *name;
    measurement (*solve)(const Challenge &challenge);
};

measurement solve_plain(const Challenge &challenge) {
    const zoq_save_solution_table table = discarding_table();
    zoq_host::reset_allocation_statistics();
    const std::int64_t live_before = zoq_host::read_allocation_statistics().live_bytes;
    const auto start = clock_type::now();
    const sat_varnel::search_outcome outcome =
        sat_varnel::solve(*challenge.as_abi(), nullptr, table);
    measurement result;
    result.solve_seconds = seconds_since(start);
    result.flips = outcome.flips;
    result.solved = outcome.end == sat_varnel::search_end::solved;
    result.peak_bytes = zoq_host::read_allocation_statistics().peak_live_bytes - live_before;
    return result;
}

std::vector<solver_variant> variants() { return {{"plain, unmetered", &solve_plain}}; }

// Set-up alone, timed apart from the search, in the layout the solve takes.
double setup_seconds(const Challenge &challenge) {
    const sat_varnel::input_shape shape = sat_varnel::measure_input(*challenge.as_abi());
    return sat_varnel::with_layout_for(shape, [&]<typename layout>() {
        const auto start = clock_type::now();
        auto state = sat_varnel::set_up<layout>(*challenge.as_abi(), shape);
        const double seconds = seconds_since(start);
        if (state.conflict) std::fprintf(stderr, "note: instance simplified to a conflict\n");
        return seconds;
    });
}

void run_plan(const solver_variant &variant, const size_plan &plan) {
    double solve_seconds = 0, setup_total = 0;
    std::uint64_t flips = 0, clauses = 0;
    std::int64_t peak = 0;
    int solved = 0;
    for (int i = 0; i < plan.instances; ++i) {
        const Challenge challenge = benchmark_instance(plan.num_variables, i);
        const measurement m = variant.solve(challenge);
        solve_seconds += m.solve_seconds;
        flips += m.flips;
        solved += m.solved ? 1 : 0;
        peak = std::max(peak, m.peak_bytes);
        clauses = std::max<std::uint64_t>(clauses, challenge.clauses.size());
        setup_total += setup_seconds(challenge);
    }
    std::printf("%-18s %9" PRIu64 " %9" PRIu64 " %6d/%-3d %12.0f %10.2f %10.2f %10.1f\n",
                variant.name, plan.num_variables, clauses, solved, plan.instances,
                static_cast<double>(flips) / solve_seconds, 1e3 * setup_total / plan.instances,
                1e3 * solve_seconds / plan.instances,
                static_cast<double>(peak) / static_cast<double>(clauses));
}

}  // namespace

// With arguments, only the sizes they name are run (e.g. `zoq_bench 10000`),
// which keeps a profiler's run short.
int main(int argc, char **argv) {
    std::vector<size_plan> chosen;
    for (int i = 1; i < argc; ++i) {
        const std::uint64_t wanted = std::strtoull(argv[i], nullptr, 10);
        const auto found =
            std::find_if(std::begin(plans), std::end(plans),
                         [&](const size_plan &p) { return p.num_variables == wanted; });
        if (found == std::end(plans)) {
            std::fprintf(stderr,
                         "zoq_bench: no instance size %s (sizes: 1000, 10000, 100000, 1000000)\n",
                         argv[i]);
            return 2;
        }
        chosen.push_back(*found);
    }
    if (chosen.empty()) chosen.assign(std::begin(plans), std::begin(plans) + default_plan_count);
    std::printf("sat_varnel, clause ratio %u permille; times are means per instance\n\n",
                clause_ratio_permille);
    std::printf("%-18s %9s %9s %10s %12s %10s %10s %10s\n", "solver", "variables", "clauses",
                "solved", "flips/s", "setup ms", "solve ms", "peak B/cl");
    for (const solver_variant &variant : variants())
        for (const size_plan &plan : chosen) run_plan(variant, plan);
    return 0;
}
