// What the benchmarks share: the instances they time and the clock.
#pragma once

#include <chrono>
#include <cstdint>

#include "satisfiability/records.h"
#include "zoq/plugin_abi.h"

namespace zoq_bench {

using zoq_challenges::satisfiability::Challenge;
using zoq_challenges::satisfiability::Track;

inline constexpr std::uint32_t clause_ratio_permille = 4200;

// How many instances of one size a benchmark runs.
struct size_plan {
    std::uint64_t num_variables;
    int instances;
};

// Instance `index` of a size: a fixed seed per (size, index), so every
// benchmark and every run times the same instances.
inline Challenge benchmark_instance(std::uint64_t num_variables, int index) {
    std::uint8_t seed[32] = {};
    for (int i = 0; i < 32; ++i) seed[i] = static_cast<std::uint8_t>(17 * i + index);
    seed[31] = static_cast<std::uint8_t>(num_variables % 251);
    return Challenge::generate_instance(seed, Track{num_variables, clause_ratio_permille});
}

using clock_type = std::chrono::steady_clock;

inline double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// A save-solution callable that keeps nothing.
inline zoq_error *discard_solution(void *, const zoq_solution *) { return nullptr; }

inline zoq_save_solution_table discarding_table() {
    zoq_save_solution_table table{};
    table.invoke = &discard_solution;
    return table;
}

}  // namespace zoq_bench
