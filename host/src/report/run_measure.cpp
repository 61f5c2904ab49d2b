/*
 * Picks fuel or seconds as the unit of a report and gives each run's length in it, infinite for a
 * run that missed its goal.
 */
#include "report/run_measure.h"

#include <cmath>

namespace zoq_report {

const char *measure_name(measure by) { return by == measure::fuel ? "fuel" : "seconds"; }

measure measure_of(const results_set &set, bool seconds_asked) {
    if (seconds_asked) return measure::seconds;
    // A single configuration without numeric fuel turns the whole report to seconds; an empty set
    // stays with fuel.
    for (const configuration &each : set.configurations)
        if (each.external || !each.identity.value("fuel", nlohmann::json()).is_number())
            return measure::seconds;
    return measure::fuel;
}

std::optional<double> length_of(const recorded_run &run, measure by) {
    if (by == measure::seconds) return run.seconds;
    if (run.fuel_used) return static_cast<double>(*run.fuel_used);
    return std::nullopt;
}

std::optional<double> length_to_solve(const recorded_run &run, measure by) {
    // Infinity ranks an unsolved run above every solved one, whereas an absent value means the
    // length is unknown.
    return run.satisfied ? length_of(run, by) : INFINITY;
}

bool decided(const recorded_run &run) { return run.satisfied || run.status == "unsatisfiable"; }

std::optional<double> length_to_decide(const recorded_run &run, measure by) {
    return decided(run) ? length_of(run, by) : INFINITY;
}

std::optional<double> cap_of(const configuration &each, measure by) {
    // A missing key gives null, which is no number, so the limit is then absent.
    const nlohmann::json value =
        each.identity.value(by == measure::fuel ? "fuel" : "time_limit", nlohmann::json());
    // The default budget is all the fuel there is: no limit a run reaches.
    if (value.is_number() && !(by == measure::fuel && value == unlimited_fuel))
        return value.get<double>();
    return std::nullopt;
}

}  // namespace zoq_report
