#include "satisfiability/sat_probsat/solver.h"

#include "containers/vec.h"
#include "satisfiability/sat_probsat/break_weights.h"
#include "satisfiability/sat_probsat/probsat_search.h"
#include "satisfiability/sat_varnel/save_solution.h"
#include "satisfiability/sat_varnel/solver.h"

namespace zoq_algorithms::satisfiability::sat_probsat {

namespace {

// The longest occurrence list of any literal: no break count exceeds it.
template <typename layout>
std::uint64_t longest_occurrence_list(const walk_state<layout> &state) {
    const auto *starts = state.occurrence_starts.data();
    const std::uint64_t n = state.num_variables();
    std::uint64_t longest = 0;
    for (std::uint64_t v = 0; v < n; ++v) {
        const std::uint64_t positive = starts[v].negative_start - starts[v].positive_start;
        const std::uint64_t negative = starts[v + 1].positive_start - starts[v].negative_start;
        longest = std::max(longest, std::max(positive, negative));
    }
    return longest;
}

template <typename layout>
search_outcome solve_in_layout(const zoq_challenge &challenge, const sat_varnel::input_shape &shape,
                               const search_parameters &parameters, void *save_solution_context,
                               const zoq_save_solution_table &save_solution_table) {
    sat_varnel::search_start<layout> start = sat_varnel::set_up<layout>(challenge, shape);
    if (start.conflict) return {search_end::conflict, 0};
    const std::uint64_t largest_break = longest_occurrence_list(start.state);
    const zoq::vec<std::uint32_t> weights = break_weight_table(parameters, largest_break);
    zoq::vec<std::uint64_t> cumulative =
        zoq::vec<std::uint64_t>::filled(start.state.candidates.size(), 0);
    const pick_tables tables{weights.data(), weights.size(), cumulative.data(),
                             parameters.pick == search_parameters::clause_pick::rotating};
    const search_outcome outcome = probsat_search<layout>(start.state, start.rng, tables)
                                       .run(max_flips_for(parameters, challenge.num_variables));
    if (outcome.end == search_end::solved)
        sat_varnel::save_solution(start.state.assignment(), save_solution_context,
                                  save_solution_table);
    return outcome;
}

}  // namespace

search_outcome solve(const zoq_challenge &challenge, const search_parameters &parameters,
                     void *save_solution_context,
                     const zoq_save_solution_table &save_solution_table) {
    // Reported before any clause is read, so the host always holds at least
    // this assignment.
    sat_varnel::save_solution(zoq::vec<std::uint8_t>::filled(challenge.num_variables, 0),
                              save_solution_context, save_solution_table);
    const sat_varnel::input_shape shape = sat_varnel::measure_input(challenge);
    return sat_varnel::with_layout_for(shape, [&]<typename layout>() {
        return solve_in_layout<layout>(challenge, shape, parameters, save_solution_context,
                                       save_solution_table);
    });
}

}  // namespace zoq_algorithms::satisfiability::sat_probsat
