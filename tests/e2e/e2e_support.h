// Shared pieces of the end-to-end tests: where the plug-ins are, and small
// ways to state a formula and a request.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "library/cnf_formula.h"
#include "library/solve_run.h"

namespace zoq_e2e {

// The plug-in built in this tree (metered, as shipped).
inline const std::string plugin_path = ZOQ_PLUGIN_PATH;

inline zoq_host::cnf_formula formula(std::uint64_t num_variables,
                                     std::initializer_list<std::vector<std::int32_t>> clauses) {
    return zoq_host::cnf_formula{num_variables, std::vector<std::vector<std::int32_t>>(clauses)};
}

// Satisfiable, but not by the all-false assignment, so a solved run reports
// twice.
inline const zoq_host::cnf_formula small_satisfiable = formula(3, {{1, 2}, {-1, 3}, {2, -3}});

// A budget no solve in these tests comes near, so only the plug-in's
// behaviour decides the outcome.
inline constexpr std::int64_t ample_fuel = INT64_MAX;

inline zoq_host::solve_request request_for(
    const zoq_host::cnf_formula &formula,
    std::optional<std::string> hyperparameters = std::nullopt) {
    zoq_host::solve_request request;
    request.formula = &formula;
    request.hyperparameters = std::move(hyperparameters);
    request.fuel_budget = ample_fuel;
    return request;
}

inline std::vector<std::uint8_t> all_false(std::uint64_t count) {
    return std::vector<std::uint8_t>(count, 0);
}

}  // namespace zoq_e2e
