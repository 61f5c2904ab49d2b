// zoq_bench: how fast a plug-in's solver runs natively, unmetered
// (sat_varnel, the product, unless `--plugin` names another).
//
// For each instance size it generates instances at clause ratio 4200 from
// fixed seeds and reports, over all instances of that size:
// - flips per second of the whole solve (set-up included), the figure the
//   product is held to;
// - the set-up time alone (simplification and walk-state construction, the
//   walk core's set-up that every plug-in's walk starts from);
// - the peak bytes the solve holds, per input clause.
// With `--per-instance`, each instance's flips per variable, seconds and
// whether it was solved come first, and the median flips per variable of
// the solved ones after the row: the figures that choose a plug-in's
// algorithm and defaults.
//
// Usage: zoq_bench [--plugin NAME] [--hyperparameters JSON] [--instances N]
//                  [--per-instance] [VARIABLES...]
// Without sizes, 1,000, 10,000 and 100,000 variables; without --instances,
// each size's own count of instances, and only the sizes below.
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
#include <string>
#include <vector>

#include "bench_instances.h"
#include "bench_solver.h"
#include "fault.h"
#include "json/reader.h"
#include "library/host_allocator.h"
#include "satisfiability/records.h"
#include "satisfiability/walk/set_up.h"

namespace {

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
    measurement (*solve)(const bench_solver &solver, const Challenge &challenge);
};

measurement solve_plain(const bench_solver &solver, const Challenge &challenge) {
    const zoq_save_solution_table table = discarding_table();
    zoq_host::reset_allocation_statistics();
    const std::int64_t live_before = zoq_host::read_allocation_statistics().live_bytes;
    const auto start = clock_type::now();
    const walk::search_outcome outcome = solver.solve(*challenge.as_abi(), table);
    measurement result;
    result.solve_seconds = seconds_since(start);
    result.flips = outcome.flips;
    result.solved = outcome.end == walk::search_end::solved;
    result.peak_bytes = zoq_host::read_allocation_statistics().peak_live_bytes - live_before;
    return result;
}

std::vector<solver_variant> variants() { return {{"plain, unmetered", &solve_plain}}; }

// Set-up alone, timed apart from the search, in the layout the solve takes.
double setup_seconds(const Challenge &challenge) {
    const walk::input_shape shape = walk::measure_input(*challenge.as_abi());
    return walk::with_layout_for(shape, [&]<typename layout>() {
        const auto start = clock_type::now();
        auto state = walk::set_up<layout>(*challenge.as_abi(), shape);
        const double seconds = seconds_since(start);
        if (state.conflict) std::fprintf(stderr, "note: instance simplified to a conflict\n");
        return seconds;
    });
}

void run_plan(const bench_solver &solver, const solver_variant &variant, const size_plan &plan,
              bool per_instance) {
    double solve_seconds = 0, setup_total = 0;
    std::uint64_t flips = 0, clauses = 0;
    std::int64_t peak = 0;
    int solved = 0;
    std::vector<double> solved_flips_per_variable;
    for (int i = 0; i < plan.instances; ++i) {
        const Challenge challenge = benchmark_instance(plan.num_variables, i);
        const measurement m = variant.solve(solver, challenge);
        const double per_variable =
            static_cast<double>(m.flips) / static_cast<double>(plan.num_variables);
        if (m.solved) solved_flips_per_variable.push_back(per_variable);
        if (per_instance) {
            std::printf("instance %3d: %10.1f flips/variable %8.3f s %s (%.1f Mflips/s)\n", i,
                        per_variable, m.solve_seconds, m.solved ? "solved" : "unsolved",
                        static_cast<double>(m.flips) / m.solve_seconds / 1e6);
            std::fflush(stdout);
        }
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
    if (per_instance) {
        std::sort(solved_flips_per_variable.begin(), solved_flips_per_variable.end());
        std::printf("median flips/variable of the %zu solved: %.1f\n\n",
                    solved_flips_per_variable.size(),
                    solved_flips_per_variable.empty()
                        ? 0.0
                        : solved_flips_per_variable[solved_flips_per_variable.size() / 2]);
    }
}

// Sets `solver`'s parameters from `text`, a JSON object read by the
// plug-in's own reader as through its boundary (sat_varnel reads no key).
// Text that is not an object, or that the plug-in refuses, ends the process
// with status 2.
void read_hyperparameters(bench_solver &solver, const std::string &text) {
    try {
        const zoq::json::object object = zoq::json::parse_object_or_fault(
            reinterpret_cast<const std::uint8_t *>(text.data()), text.size());
        if (solver.which() != bench_solver::algorithm::sat_probsat) return;
        const sat_probsat::parameter_reading reading = sat_probsat::read_parameters(&object);
        if (!reading.accepted()) bench_solver::refuse("zoq_bench", reading.message);
        solver.probsat_parameters() = reading.parameters;
    } catch (const zoq::fault &failure) {
        bench_solver::refuse("zoq_bench", failure.what());
    }
}

// A count of at least 1 in `text`, or 0.
std::uint64_t positive_count(const std::string &text) {
    char *end = nullptr;
    const std::uint64_t count = std::strtoull(text.c_str(), &end, 10);
    return text.empty() || text[0] == '-' || *end != '\0' ? 0 : count;
}

}  // namespace

// With sizes, only those are run (e.g. `zoq_bench 10000`), which keeps a
// profiler's run short.
int main(int argc, char **argv) {
    std::vector<std::string> arguments = arguments_of(argc, argv);
    std::string hyperparameters;
    bench_solver solver = bench_solver::from_arguments("zoq_bench", arguments, &hyperparameters);
    if (!hyperparameters.empty()) read_hyperparameters(solver, hyperparameters);
    std::uint64_t instances = 0;
    bool per_instance = false;
    std::vector<std::uint64_t> sizes;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--per-instance") {
            per_instance = true;
        } else if (arguments[i] == "--instances" && i + 1 < arguments.size()) {
            instances = positive_count(arguments[++i]);
            if (instances == 0 || instances > 1'000'000) {
                std::fprintf(stderr, "zoq_bench: --instances takes 1 to 1000000, not %s\n",
                             arguments[i].c_str());
                return 2;
            }
        } else if (const std::uint64_t size = positive_count(arguments[i]); size != 0) {
            sizes.push_back(size);
        } else {
            std::fprintf(stderr, "zoq_bench: not a variable count or option: %s\n",
                         arguments[i].c_str());
            return 2;
        }
    }
    std::vector<size_plan> chosen;
    for (const std::uint64_t wanted : sizes) {
        if (instances != 0) {
            chosen.push_back({wanted, static_cast<int>(instances)});
            continue;
        }
        const auto found =
            std::find_if(std::begin(plans), std::end(plans),
                         [&](const size_plan &p) { return p.num_variables == wanted; });
        if (found == std::end(plans)) {
            std::fprintf(stderr,
                         "zoq_bench: no instance size %" PRIu64
                         " (sizes: 1000, 10000, 100000, 1000000; any with --instances)\n",
                         wanted);
            return 2;
        }
        chosen.push_back(*found);
    }
    if (chosen.empty()) {
        chosen.assign(std::begin(plans), std::begin(plans) + default_plan_count);
        if (instances != 0)
            for (size_plan &plan : chosen) plan.instances = static_cast<int>(instances);
    }
    std::printf("%s, clause ratio %u permille; times are means per instance\n\n", solver.name(),
                clause_ratio_permille);
    std::printf("%-18s %9s %9s %10s %12s %10s %10s %10s\n", "solver", "variables", "clauses",
                "solved", "flips/s", "setup ms", "solve ms", "peak B/cl");
    for (const solver_variant &variant : variants())
        for (const size_plan &plan : chosen) run_plan(solver, variant, plan, per_instance);
    return 0;
}
