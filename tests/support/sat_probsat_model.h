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

    sat_varnel_model::model_walk walk(n, simplified, rng);

    const std::uint64_t max_flips = sat_probsat::max_flips_for(parameters, n);
    for (;;) {
        if (walk.unsat.empty()) {
            result.saves.push_back(sat_varnel_model::as_text(walk.assignment));
            result.end = "solved";
            return result;
        }
        // The flips left, modulo the unsatisfied count, or a uniform draw.
        const std::uint64_t turn = max_flips - result.flips;
        const std::uint64_t at = parameters.pick == search_parameters::clause_pick::rotating
                                     ? turn % walk.unsat.size()
                                     : rng.bounded_u64(walk.unsat.size());
        const auto &clause = working[walk.unsat[at]];
        // Each variable's weight, from its break count: the clauses in which
        // its literal is the only true one.
        std::vector<std::uint64_t> cumulative;
        std::uint64_t sum = 0;
        for (std::int32_t l : clause) {
            const std::size_t v = static_cast<std::size_t>(std::abs(l)) - 1;
            std::uint64_t breaks = 0;
            for (std::uint64_t k : walk.true_in(v))
                if (walk.true_count[k] == 1) ++breaks;
            sum += sat_probsat::break_weight(parameters, breaks);
            cumulative.push_back(sum);
        }
        const auto point = static_cast<std::uint64_t>(
            (static_cast<unsigned __int128>(rng.next_u64()) * sum) >> 64);
        std::size_t chosen = 0;
        while (cumulative[chosen] <= point) ++chosen;
        const std::size_t v = static_cast<std::size_t>(std::abs(clause[chosen])) - 1;

        walk.flip(v);
        if (++result.flips == max_flips) {
            result.end = "exhausted";
            return result;
        }
    }
}

}  // namespace sat_probsat_model
