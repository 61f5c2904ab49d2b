// What a report measures run lengths in: fuel, which only plug-ins count
// (exact and the same on every machine), or wall-clock seconds, which every
// solver has.  Reports use fuel when every configuration has it and
// seconds on request or as soon as one lacks it (an external solver).
#pragma once

#include <cstdint>
#include <optional>

#include "report/results_set.h"

namespace zoq_report {

enum class measure { fuel, seconds };

const char *measure_name(measure by);

// Seconds when asked for or when a configuration has no fuel.
measure measure_of(const results_set &set, bool seconds_asked);

// A run's length in `by`, whatever it came to; absent when its fuel is
// unknown.
std::optional<double> length_of(const recorded_run &run, measure by);

// The length of a run to solve: infinity for a run that did not solve,
// absent for a solved one whose fuel is unknown.
std::optional<double> length_to_solve(const recorded_run &run, measure by);

// A run decided its instance: it found a satisfying assignment, or
// proved the formula unsatisfiable.
bool decided(const recorded_run &run);

// The length of a decided run in `by`; infinity for an undecided one,
// absent when the run's fuel is unknown.
std::optional<double> length_to_decide(const recorded_run &run, measure by);

// The fuel budget of an evaluation that sets none: all the fuel there is.
inline constexpr std::int64_t unlimited_fuel = INT64_MAX;

// The limit that ends an undecided run in `by`: the fuel budget or the
// time limit; absent when the configuration has none.
std::optional<double> cap_of(const configuration &each, measure by);

}  // namespace zoq_report
