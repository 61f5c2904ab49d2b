/*
 * Drives decimation as a loop over one survey_state: settle the surveys, stop once they are small,
 * otherwise fix or unfix some variables and settle again. The state must be built, made ready for
 * backtracking if that is on, cleared of input units and given starting surveys, in that order,
 * before the loop begins. Checked builds also compare the values before and after each successful
 * fixing round.
 */
#include "satisfiability/sat_probsat/survey_decimation.h"

#include <cstdint>
#include <source_location>

#include "check.h"
#include "containers/vec.h"
#include "fault.h"
#include "satisfiability/sat_probsat/backtracking.h"
#include "satisfiability/sat_probsat/bias_ranking.h"
#include "satisfiability/sat_probsat/survey_state.h"
#include "satisfiability/sat_probsat/survey_sweep.h"
#include "satisfiability/sat_probsat/unit_propagation.h"

namespace zoq_algorithms::satisfiability::sat_probsat {

namespace {

// Faults unless a fixing round that ended well fixed at least one variable
// (so that the rounds end, or with backtracking make headway) and changed no
// value fixed before it; an unfixing step's check is unfix_weakest's.
// Used by the checked build alone.
[[maybe_unused]] void check_round(const zoq::vec<std::uint8_t> &before,
                                  const zoq::vec<std::uint8_t> &after) {
    std::uint64_t newly_fixed = 0;
    for (std::uint64_t v = 0; v < before.size(); ++v) {
        const std::uint8_t was = before.data()[v], is = after.data()[v];
        // A fixed variable that becomes free again faults too: was 1, is 2 differs just as 1 to 0
        // does.
        if (was != free_value && is != was)
            zoq::raise_fault_format(std::source_location::current(),
                                    "round check: variable %llu was fixed to %u, now %u",
                                    static_cast<unsigned long long>(v), was, is);
        if (was == free_value && is != free_value) ++newly_fixed;
    }
    if (newly_fixed == 0) zoq::raise_fault("round check: a round fixed nothing");
}

// A round's fixing and its propagation; false on a contradiction.
bool fix_round(survey_state &state, const decimation_settings &settings,
               zoq::vec<ranked_variable> &ranked, zoq::rng::chacha12_rng &rng) {
    if constexpr (!zoq::checked_build) {
        return state.fix_strongest(settings.fraction, settings.rank_noise, ranked, rng);
    } else {
        // Copied first because the fixing changes the state's own values, leaving nothing to
        // compare with afterwards.
        const zoq::vec<std::uint8_t> before = state.values().clone();
        const bool fixed = state.fix_strongest(settings.fraction, settings.rank_noise, ranked, rng);
        if (fixed) {
            check_round(before, state.values());
            if (settings.backtrack > 0.0) state.check_decisions();
        }
        return fixed;
    }
}

}  // namespace

decimation_outcome decimate(const zoq_challenge &challenge, const decimation_settings &settings,
                            zoq::rng::chacha12_rng &rng) {
    decimation_outcome outcome;
    survey_state state;
    // The outcome starts as not_applicable, so this return needs to set nothing.
    if (!state.build(challenge)) return outcome;
    if (settings.backtrack > 0.0) state.prepare_backtracking();
    // A contradiction here leaves rounds at 0, by which solve_by_decimation knows that another
    // attempt is pointless.
    if (!state.propagate_input_units()) {
        outcome.end = decimation_end::contradiction;
        return outcome;
    }
    state.draw_surveys(rng);
    zoq::vec<ranked_variable> ranked =
        zoq::vec<ranked_variable>::with_capacity(challenge.num_variables);
    for (;;) {
        if (!state.settle(settings, outcome.sweeps)) {
            outcome.end = decimation_end::unsettled;
            break;
        }
        if (state.largest_survey() < settings.trivial_survey) {
            outcome.end = decimation_end::trivial;
            break;
        }
        // Counted before the step runs, so a contradiction in the very first fixing reports 1
        // round and the caller may retry. With a limit of 2500, step 2501 ends the loop before
        // changing anything.
        ++outcome.rounds;
        if (settings.backtrack > 0.0) {
            if (outcome.rounds > settings.backtrack_step_limit) {
                outcome.end = decimation_end::step_limit;
                break;
            }
            if (unfixing_step(settings.backtrack, rng) && state.has_decisions()) {
                outcome.unfixed += state.unfix_weakest(settings.fraction, ranked);
                // The surveys must settle again on the loosened formula before the next step ranks
                // by them.
                continue;
            }
        }
        if (!fix_round(state, settings, ranked, rng)) {
            outcome.end = decimation_end::contradiction;
            break;
        }
    }
    outcome.values = state.take_values();
    return outcome;
}

}  // namespace zoq_algorithms::satisfiability::sat_probsat
