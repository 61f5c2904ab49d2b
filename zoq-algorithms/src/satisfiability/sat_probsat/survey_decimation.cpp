#include "satisfiability/sat_probsat/survey_decimation.h"

#include <cstdint>

#include "containers/vec.h"
#include "satisfiability/sat_probsat/bias_ranking.h"
#include "satisfiability/sat_probsat/survey_state.h"
#include "satisfiability/sat_probsat/survey_sweep.h"
#include "satisfiability/sat_probsat/unit_propagation.h"

namespace zoq_algorithms::satisfiability::sat_probsat {

decimation_outcome decimate(const zoq_challenge &challenge, const decimation_settings &settings,
                            zoq::rng::chacha12_rng &rng) {
    decimation_outcome outcome;
    survey_state state;
    if (!state.build(challenge)) return outcome;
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
        ++outcome.rounds;
        if (!state.fix_strongest(settings.fraction, settings.rank_noise, ranked, rng)) {
            outcome.end = decimation_end::contradiction;
            break;
        }
    }
    outcome.values = state.take_values();
    return outcome;
}

}  // namespace zoq_algorithms::satisfiability::sat_probsat
