// A plain model of the sat_probsat algorithm, written for clarity, not
// speed: sat_varnel's model of simplification and of the starting
// assignment, occurrence lists of vectors, break counts counted afresh by
// walking those lists, each weight computed on its own (no table), and a
// hash map of positions in the unsatisfied list.
//
// The solver's tests hold it to this model flip for flip.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "satisfiability/sat_probsat/break_weights.h"
#include "satisfiability/sat_probsat/search_parameters.h"
#include "support/sat_varnel_model.h"

namespace sat_probsat_model {

using sat_varnel_model::clause_list;
using sat_varnel_model::model_result;
using zoq::rng::chacha12_rng;
using zoq_algorithms::satisfiability::sat_probsat::search_parameters;

inline model_result model_solve(std::uint64_t num_variables, const clause_list &clauses,
                                const std::uint8_t (&seed)[32],
                                const search_parameters &parameters) {
    namespace sat_probsat = zoq_algorithms::satisfiability::sat_probsat;
    model_result result;
    const std::uint64_t n = num_variables;
    result.saves.push_back(std::string(n, '0'));
    chacha12_rng rng = sat_varnel_model::model_rng(seed);
    const sat_varnel_model::model_simplification simplified =
        sat_varnel_model::model_simplify(n, clauses);
    if (!simplified.end.empty()) {
        result.end = simplified.end;
        return result;
    }
    const clause_list &working = simplified.working;

    const std::size_t clause_count = working.size();
    std::vector<bool> assignment(n);
    for (std::uint64_t v = 0; v < n; ++v)
        assignment[v] = simplified.forced_true[v]    ? true
                        : simplified.forced_false[v] ? false
                                                     : rng.fair_bool();
    std::vector<std::vector<std::uint64_t>> positive(n), negative(n);
    std::vector<std::uint64_t> true_count(clause_count, 0);
    for (std::size_t i = 0; i < clause_count; ++i) {
        for (std::int32_t l : working[i]) {
            const std::size_t v = static_cast<std::size_t>(std::abs(l)) - 1;
            (l > 0 ? positive : negative)[v].push_back(i);
            if (assignment[v] == (l > 0)) ++true_count[i];
        }
    }
    std::vector<std::uint64_t> unsat;
    std::unordered_map<std::uint64_t, std::uint64_t> position;
    for (std::size_t i = 0; i < clause_count; ++i) {
        if (true_count[i] == 0) {
            position[i] = unsat.size();
            unsat.push_back(i);
        }
    }
    auto append = [&](std::uint64_t k) {
        position[k] = unsat.size();
        unsat.push_back(k);
    };
    auto remove = [&](std::uint64_t k) {
        const std::uint64_t p = position.at(k);
        position.erase(k);
        const std::uint64_t last = unsat.back();
        unsat.pop_back();
        if (p < unsat.size()) {
            unsat[p] = last;
            position[last] = p;
        }
    };

    const std::uint64_t max_flips = sat_probsat::max_flips_for(parameters, n);
    for (;;) {
        if (unsat.empty()) {
            result.saves.push_back(sat_varnel_model::as_text(assignment));
            result.end = "solved";
            return result;
        }
        // The flips left, modulo the unsatisfied count, or a uniform draw.
        const std::uint64_t turn = max_flips - result.flips;
        const std::uint64_t at = parameters.pick == search_parameters::clause_pick::rotating
                                     ? turn % unsat.size()
                                     : rng.bounded_u64(unsat.size());
        const auto &clause = working[unsat[at]];
        // Each variable's weight, from its break count: the clauses in which
        // its literal is the only true one.
        std::vector<std::uint64_t> cumulative;
        std::uint64_t sum = 0;
        for (std::int32_t l : clause) {
            const std::size_t v = static_cast<std::size_t>(std::abs(l)) - 1;
            std::uint64_t breaks = 0;
            for (std::uint64_t k : assignment[v] ? positive[v] : negative[v])
                if (true_count[k] == 1) ++breaks;
            sum += sat_probsat::break_weight(parameters, breaks);
            cumulative.push_back(sum);
        }
        const auto point = static_cast<std::uint64_t>(
            (static_cast<unsigned __int128>(rng.next_u64()) * sum) >> 64);
        std::size_t chosen = 0;
        while (cumulative[chosen] <= point) ++chosen;
        const std::size_t v = static_cast<std::size_t>(std::abs(clause[chosen])) - 1;

        const bool was = assignment[v];
        for (std::uint64_t k : negative[v]) {
            if (was) {
                if (true_count[k]++ == 0) remove(k);
            } else {
                if (true_count[k] == 1) append(k);
                --true_count[k];
            }
        }
        for (std::uint64_t k : positive[v]) {
            if (was) {
                if (true_count[k] == 1) append(k);
                --true_count[k];
            } else {
                if (true_count[k]++ == 0) remove(k);
            }
        }
        assignment[v] = !was;
        if (++result.flips == max_flips) {
            result.end = "exhausted";
            return result;
        }
    }
}

}  // namespace sat_probsat_model
