#include "satisfiability/sat_probsat/solver.h"

#include "containers/vec.h"
#include "satisfiability/sat_probsat/break_weights.h"
#include "satisfiability/sat_probsat/probsat_search.h"
#include "satisfiability/sat_probsat/remainder.h"
#include "satisfiability/sat_probsat/survey_decimation.h"
#include "satisfiability/walk/save_solution.h"
#include "satisfiability/walk/set_up.h"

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

// The walk on `challenge` in `layout`; `report` takes the assignment when
// the walk solves it.
template <typename layout, typename reporter>
search_outcome walk_in_layout(const zoq_challenge &challenge, const walk::input_shape &shape,
                              const search_parameters &parameters, std::uint64_t max_flips,
                              reporter &&report) {
    walk::search_start<layout> start = walk::set_up<layout>(challenge, shape);
    if (start.conflict) return {search_end::conflict, 0};
    const std::uint64_t largest_break = longest_occurrence_list(start.state);
    const zoq::vec<std::uint32_t> weights = break_weight_table(parameters, largest_break);
    zoq::vec<std::uint64_t> cumulative =
        zoq::vec<std::uint64_t>::filled(start.state.candidates.size(), 0);
    const pick_tables tables{weights.data(), weights.size(), cumulative.data(),
                             parameters.pick == search_parameters::clause_pick::rotating};
    const search_outcome outcome =
        probsat_search<layout>(start.state, start.rng, tables).run(max_flips);
    if (outcome.end == search_end::solved) report(start.state.assignment());
    return outcome;
}

template <typename reporter>
search_outcome walk(const zoq_challenge &challenge, const search_parameters &parameters,
                    std::uint64_t max_flips, reporter &&report) {
    const walk::input_shape shape = walk::measure_input(challenge);
    return walk::with_layout_for(shape, [&]<typename layout>() {
        return walk_in_layout<layout>(challenge, shape, parameters, max_flips, report);
    });
}

// The walk on what a decimation left, within remainder_flips_per_variable
// per variable of the remainder, its assignment put together with the fixed
// values (a free variable that no remaining clause names is false).  True
// when it solved the remainder and reported.
bool walk_remainder(const zoq_challenge &challenge, const search_parameters &parameters,
                    zoq::vec<std::uint8_t> &&fixed, void *save_solution_context,
                    const zoq_save_solution_table &save_solution_table, search_outcome &outcome) {
    const remainder_formula remainder = remainder_of(challenge, fixed);
    zoq::vec<std::uint8_t> values = std::move(fixed);
    const auto report = [&](zoq::vec<std::uint8_t> &&walked) {
        std::uint8_t *full = values.data();
        for (std::uint64_t v = 0; v < values.size(); ++v)
            if (full[v] == free_value) full[v] = 0;
        for (std::uint64_t r = 0; r < walked.size(); ++r)
            full[remainder.original_of[r]] = walked[r];
        walk::save_solution(std::move(values), save_solution_context, save_solution_table);
    };
    if (remainder.clauses.size() == 0) {
        report(zoq::vec<std::uint8_t>{});
        outcome = {search_end::solved, 0};
        return true;
    }
    outcome = walk(
        remainder.as_challenge(challenge.seed), parameters,
        walk::flip_limit(parameters.remainder_flips_per_variable, remainder.original_of.size()),
        report);
    return outcome.end == search_end::solved;
}

// Decimation, then the walk on its remainder, attempt after attempt.  An
// attempt fails when its surveys do not settle, when fixing meets a
// contradiction, when backtracking reaches its step limit, or when the walk
// does not finish the remainder; the next one starts from fresh surveys,
// ranks with noise and, from decimation_backtrack_from on, backtracks.
// False when every
// attempt failed, or when the input contradicts itself or is outside what
// decimation takes: the caller walks the whole formula instead.
bool solve_by_decimation(const zoq_challenge &challenge, const search_parameters &parameters,
                         void *save_solution_context,
                         const zoq_save_solution_table &save_solution_table,
                         search_outcome &outcome) {
    zoq::rng::chacha12_rng rng = zoq::rng::chacha12_rng::from_seed(challenge.seed);
    decimation_settings settings;
    settings.fraction = parameters.decimation_fraction;
    settings.tolerance = parameters.decimation_tolerance;
    settings.trivial_survey = parameters.decimation_trivial_survey;
    settings.prefetch = challenge.num_variables >= parameters.decimation_prefetch_min_variables;
    for (std::uint64_t attempt = 0; attempt < parameters.decimation_attempts; ++attempt) {
        settings.rank_noise = attempt == 0 ? 0.0 : parameters.decimation_noise;
        settings.backtrack =
            attempt < parameters.decimation_backtrack_from ? 0.0 : parameters.decimation_backtrack;
        decimation_outcome decimation = decimate(challenge, settings, rng);
        switch (decimation.end) {
            case decimation_end::not_applicable: return false;
            case decimation_end::contradiction:
                // Before any round: the input's own units contradict.
                if (decimation.rounds == 0) return false;
                break;
            case decimation_end::unsettled:
            case decimation_end::step_limit: break;
            case decimation_end::trivial:
                if (walk_remainder(challenge, parameters, std::move(decimation.values),
                                   save_solution_context, save_solution_table, outcome))
                    return true;
                break;
        }
    }
    return false;
}

}  // namespace

search_outcome solve(const zoq_challenge &challenge, const search_parameters &parameters,
                     void *save_solution_context,
                     const zoq_save_solution_table &save_solution_table) {
    // Reported before any clause is read, so the host always holds at least
    // this assignment.
    walk::save_solution(zoq::vec<std::uint8_t>::filled(challenge.num_variables, 0),
                        save_solution_context, save_solution_table);
    if (parameters.decimation == search_parameters::decimation_kind::survey &&
        challenge.num_variables >= parameters.decimation_min_variables) {
        search_outcome outcome;
        if (solve_by_decimation(challenge, parameters, save_solution_context, save_solution_table,
                                outcome))
            return outcome;
    }
    return walk(challenge, parameters, max_flips_for(parameters, challenge.num_variables),
                [&](zoq::vec<std::uint8_t> &&assignment) {
                    walk::save_solution(std::move(assignment), save_solution_context,
                                        save_solution_table);
                });
}

}  // namespace zoq_algorithms::satisfiability::sat_probsat
