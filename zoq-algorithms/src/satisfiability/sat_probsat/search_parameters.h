// The parameters of the sat_probsat search, and how the hyperparameter text
// sets them.
//
// Every key has a default and a range.  A key the search does not know, a
// value of another JSON type or one outside its range is refused with a
// message that names the key and what was wrong: a misspelt or misplaced
// parameter must not leave the search running on a default unnoticed.
#pragma once

#include <cstdint>

#include "json/value.h"
#include "satisfiability/walk/flip_limit.h"

namespace zoq_algorithms::satisfiability::sat_probsat {

struct search_parameters {
    // The exponent of the break-only polynomial: a variable of break count b
    // is flipped with weight (eps / (eps + b))^cb.
    double cb = 2.06;
    // The polynomial's offset: how much a break count of 0 is preferred.
    double eps = 0.9;
    // The flip limit, per variable of the challenge.
    std::uint64_t flips_per_variable = 20'000;
    // How a step picks its unsatisfied clause: in turn (the flips left,
    // modulo the unsatisfied count, as probSAT does), or by a uniform draw.
    enum class clause_pick : std::uint8_t { rotating, uniform };
    clause_pick pick = clause_pick::rotating;
    // Whether survey-propagation-guided decimation (survey_decimation.h)
    // fixes variables before the walk, on challenges of at least how many
    // variables, and the share of the free variables each of its rounds
    // fixes.  On small instances the surveys settle too rarely to pay for
    // the rounds that do not.
    enum class decimation_kind : std::uint8_t { survey, none };
    decimation_kind decimation = decimation_kind::survey;
    std::uint64_t decimation_min_variables = 8'000;
    double decimation_fraction = 0.02;
    // How many decimations, each from fresh starting surveys, are tried
    // before the walk takes the whole formula.  Every attempt after the
    // first ranks the biases with noise of this size (survey_decimation.h),
    // so that it fixes a different set of variables.
    std::uint64_t decimation_attempts = 10;
    double decimation_noise = 0.05;
    // The flip limit of the walk on what a decimation left, per variable of
    // the remainder.  A remainder that admits a solution is far below its
    // own threshold and is solved in a small share of this; one that does
    // not would hold the walk to the end of the whole flip limit, so past
    // this limit the next attempt decimates again.
    std::uint64_t remainder_flips_per_variable = 2'000;
};

// The ranges the keys accept, both ends included.
inline constexpr double cb_min = 0.0, cb_max = 10.0;  // cb = 0 is a uniform pick
inline constexpr double eps_min = 0.01, eps_max = 100.0;
inline constexpr std::uint64_t flips_per_variable_min = 1;
inline constexpr std::uint64_t flips_per_variable_max = 1'000'000'000;
inline constexpr double decimation_fraction_min = 0.001, decimation_fraction_max = 0.5;
inline constexpr std::uint64_t decimation_min_variables_max = std::uint64_t{1} << 31;
inline constexpr std::uint64_t decimation_attempts_min = 1, decimation_attempts_max = 1000;
inline constexpr double decimation_noise_min = 0.0, decimation_noise_max = 1.0;

// What reading the hyperparameters gave: the parameters, or the reason they
// were refused (a NUL-terminated message; empty when accepted).
struct parameter_reading {
    static constexpr std::uint64_t message_capacity = 320;

    search_parameters parameters;
    char message[message_capacity] = {};

    bool accepted() const noexcept { return message[0] == '\0'; }
};

// The defaults, overridden by each key of `hyperparameters` (null: none
// given).  Never faults on what the text holds.
parameter_reading read_parameters(const zoq::json::object *hyperparameters);

// The walk's flip limit for a challenge of `num_variables`
// (walk/flip_limit.h).
inline std::uint64_t max_flips_for(const search_parameters &parameters,
                                   std::uint64_t num_variables) noexcept {
    return walk::flip_limit(parameters.flips_per_variable, num_variables);
}

}  // namespace zoq_algorithms::satisfiability::sat_probsat
