#include "satisfiability/sat_probsat/solver.h"

#include "containers/vec.h"
#include "satisfiability/sat_probsat/break_weights.h"
#include "satisfiability/sat_probsat/probsat_search.h"
#include "satisfiability/sat_probsat/survey_decimation.h"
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

// The walk on `challenge` in `layout`; `report` takes the assignment when
// the walk solves it.
template <typename layout, typename reporter>
search_outcome walk_in_layout(const zoq_challenge &challenge, const sat_varnel::input_shape &shape,
                              const search_parameters &parameters, std::uint64_t max_flips,
                              reporter &&report) {
    sat_varnel::search_start<layout> start = sat_varnel::set_up<layout>(challenge, shape);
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
    const sat_varnel::input_shape shape = sat_varnel::measure_input(challenge);
    return sat_varnel::with_layout_for(shape, [&]<typename layout>() {
        return walk_in_layout<layout>(challenge, shape, parameters, max_flips, report);
    });
}

// The walk on what decimation left, its assignment put together with the
// fixed values (a free variable that no remaining clause names is false).
// A decimation whose surveys did not settle, or whose fixing met a
// contradiction, is tried again from fresh starting surveys, which often
// settle where the others did not; returns false when every attempt
// failed, or when the input contradicts itself or is outside what
// decimation takes, and the caller walks the whole formula instead.
bool walk_remainder(const zoq_challenge &challenge, const search_parameters &parameters,
                    void *save_solution_context, const zoq_save_solution_table &save_solution_table,
                    search_outcome &outcome) {
    zoq::rng::chacha12_rng rng = zoq::rng::chacha12_rng::from_seed(challenge.seed);
    decimation_settings settings;
    settings.fraction = parameters.decimation_fraction;
    decimation_outcome decimation;
    for (std::uint64_t attempt = 0; attempt < parameters.decimation_attempts; ++attempt) {
        decimation = decimate(challenge, settings, rng);
        const bool final =
            decimation.end == decimation_end::trivial ||
            decimation.end == decimation_end::not_applicable ||
            (decimation.end == decimation_end::contradiction && decimation.rounds == 0);
        if (final) break;
    }
    if (decimation.end != decimation_end::trivial) return false;
    const remainder_formula remainder = remainder_of(challenge, decimation.values);
    zoq::vec<std::uint8_t> values = std::move(decimation.values);
    const auto report = [&](zoq::vec<std::uint8_t> &&walked) {
        std::uint8_t *full = values.data();
        for (std::uint64_t v = 0; v < values.size(); ++v)
            if (full[v] == free_value) full[v] = 0;
        for (std::uint64_t r = 0; r < walked.size(); ++r)
            full[remainder.original_of[r]] = walked[r];
        sat_varnel::save_solution(std::move(values), save_solution_context, save_solution_table);
    };
    if (remainder.clauses.size() == 0) {
        report(zoq::vec<std::uint8_t>{});
        outcome = {search_end::solved, 0};
        return true;
    }
    outcome = walk(remainder.as_challenge(challenge.seed), parameters,
                   max_flips_for(parameters, challenge.num_variables), report);
    return true;
}

}  // namespace

search_outcome solve(const zoq_challenge &challenge, const search_parameters &parameters,
                     void *save_solution_context,
                     const zoq_save_solution_table &save_solution_table) {
    // Reported before any clause is read, so the host always holds at least
    // this assignment.
    sat_varnel::save_solution(zoq::vec<std::uint8_t>::filled(challenge.num_variables, 0),
                              save_solution_context, save_solution_table);
    if (parameters.decimation == search_parameters::decimation_kind::survey &&
        challenge.num_variables >= parameters.decimation_min_variables) {
        search_outcome outcome;
        if (walk_remainder(challenge, parameters, save_solution_context, save_solution_table,
                           outcome))
            return outcome;
    }
    return walk(challenge, parameters, max_flips_for(parameters, challenge.num_variables),
                [&](zoq::vec<std::uint8_t> &&assignment) {
                    sat_varnel::save_solution(std::move(assignment), save_solution_context,
                                              save_solution_table);
                });
}

}  // namespace zoq_algorithms::satisfiability::sat_probsat
