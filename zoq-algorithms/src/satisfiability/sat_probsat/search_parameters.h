// The parameters of the sat_probsat search, and how the hyperparameter text
// sets them: one table (parameters/parameter_table.h) gives every key its
// type, range, default and help.
//
// A key the search does not know, a key given twice, a value of another
// JSON type or one outside its range is refused with a message that names
// the key and what was wrong: a misspelt or misplaced parameter must not
// leave the search running on a default unnoticed.
#pragma once

#include <cstdint>

#include "json/value.h"
#include "parameters/parameter_table.h"
#include "satisfiability/walk/flip_limit.h"

namespace zoq_algorithms::satisfiability::sat_probsat {

struct search_parameters {
    // The exponent of the break-only polynomial: a variable of break count b
    // is flipped with weight (eps / (eps + b))^cb.
    double cb = parameters::default_of<&search_parameters::cb>(table);
    // The polynomial's offset: how much a break count of 0 is preferred.
    double eps = parameters::default_of<&search_parameters::eps>(table);
    // The flip limit, per variable of the challenge.
    std::uint64_t flips_per_variable =
        parameters::default_of<&search_parameters::flips_per_variable>(table);
    // How a step picks its unsatisfied clause: in turn (the flips left,
    // modulo the unsatisfied count, as probSAT does), or by a uniform draw.
    enum class clause_pick : std::uint8_t { rotating, uniform };
    clause_pick pick = parameters::default_of<&search_parameters::pick>(table);
    // Whether survey-propagation-guided decimation (survey_decimation.h)
    // fixes variables before the walk, on challenges of at least how many
    // variables, and the share of the free variables each of its rounds
    // fixes.  On small instances the surveys settle too rarely to pay for
    // the rounds that do not.
    enum class decimation_kind : std::uint8_t { survey, none };
    decimation_kind decimation = parameters::default_of<&search_parameters::decimation>(table);
    std::uint64_t decimation_min_variables =
        parameters::default_of<&search_parameters::decimation_min_variables>(table);
    double decimation_fraction =
        parameters::default_of<&search_parameters::decimation_fraction>(table);
    // A round's surveys have settled when no factor 1 - survey moved by more
    // than this in a sweep (survey_decimation.h).
    double decimation_tolerance =
        parameters::default_of<&search_parameters::decimation_tolerance>(table);
    // A decimation is done, and the walk takes what it left, once every
    // survey is below this (survey_decimation.h).
    double decimation_trivial_survey =
        parameters::default_of<&search_parameters::decimation_trivial_survey>(table);
    // How many decimations, each from fresh starting surveys, are tried
    // before the walk takes the whole formula.  Every attempt after the
    // first ranks the biases with noise of this size (survey_decimation.h),
    // so that it fixes a different set of variables.
    std::uint64_t decimation_attempts =
        parameters::default_of<&search_parameters::decimation_attempts>(table);
    double decimation_noise = parameters::default_of<&search_parameters::decimation_noise>(table);
    // The rate of decimation steps that unfix decisions instead of fixing
    // (backtracking.h): r / (1 + r) of the steps; 0 never unfixes.  The
    // steps that unfix make a decimation dearer, which pays where plain
    // decimation fails, so they start with the attempt given (counted from
    // 0): the first attempt, cheap where it ends well, then goes without.
    double decimation_backtrack =
        parameters::default_of<&search_parameters::decimation_backtrack>(table);
    std::uint64_t decimation_backtrack_from =
        parameters::default_of<&search_parameters::decimation_backtrack_from>(table);
    // On challenges of at least how many variables the decimation's sweeps
    // prefetch the products a clause ahead reads (survey_sweep.h): fuel for
    // time, where the products exceed the caches.  A run bound by fuel
    // alone may set it above its challenges' size.
    std::uint64_t decimation_prefetch_min_variables =
        parameters::default_of<&search_parameters::decimation_prefetch_min_variables>(table);
    // The flip limit of the walk on what a decimation left, per variable of
    // the remainder.  A remainder that admits a solution is far below its
    // own threshold and is solved in a small share of this; one that does
    // not would hold the walk to the end of the whole flip limit, so past
    // this limit the next attempt decimates again.
    std::uint64_t remainder_flips_per_variable =
        parameters::default_of<&search_parameters::remainder_flips_per_variable>(table);

    // The names of the enumerators, in their order.
    static constexpr const char *clause_picks[] = {"rotating", "uniform"};
    static constexpr const char *decimation_kinds[] = {"survey", "none"};

    // Every key, in the order the help lists them.
    static constexpr parameters::parameter_row table[] = {
        parameters::real_parameter<&search_parameters::cb>(
            "cb", 0.0, 10.0, 2.06, "the exponent of the polynomial (0: a uniform choice)"),
        parameters::real_parameter<&search_parameters::eps>(
            "eps", 0.01, 100.0, 0.9, "its offset: how much break count 0 is preferred"),
        parameters::choice_parameter<&search_parameters::pick>(
            clause_picks, "clause_pick", 0,
            "the step's clause: the one at (flips left) mod (unsatisfied count) in the list "
            "of unsatisfied clauses, as probSAT picks, or a uniform draw"),
        parameters::whole_parameter<&search_parameters::flips_per_variable>(
            "flips_per_variable", 1, 1'000'000'000, 20'000,
            "the flip limit, per variable of the challenge"),
        parameters::choice_parameter<&search_parameters::decimation>(
            decimation_kinds, "decimation", 0, "whether decimation runs before the walk"),
        parameters::whole_parameter<&search_parameters::decimation_min_variables>(
            "decimation_min_variables", 0, std::uint64_t{1} << 31, 8'000,
            "smaller challenges go to the walk at once (the surveys settle too rarely there "
            "to pay for the rounds that do not)"),
        parameters::real_parameter<&search_parameters::decimation_fraction>(
            "decimation_fraction", 0.001, 0.5, 0.02,
            "the share of the free variables a round fixes"),
        parameters::real_parameter<&search_parameters::decimation_tolerance>(
            "decimation_tolerance", 0.0001, 0.5, 0.045,
            "a round's surveys have settled when no survey moved by more than this in a "
            "sweep"),
        parameters::real_parameter<&search_parameters::decimation_trivial_survey>(
            "decimation_trivial_survey", 0.001, 0.9, 0.1,
            "a decimation is done, and the walk takes the clauses left, once every survey is "
            "below this"),
        parameters::whole_parameter<&search_parameters::decimation_attempts>(
            "decimation_attempts", 1, 1000, 10,
            "decimations, each from fresh starting surveys, tried before the walk takes the "
            "whole formula"),
        parameters::real_parameter<&search_parameters::decimation_noise>(
            "decimation_noise", 0.0, 1.0, 0.05,
            "every attempt after the first ranks each bias scaled by 1 + noise * u, u uniform "
            "in [0, 1)"),
        parameters::real_parameter<&search_parameters::decimation_backtrack>(
            "decimation_backtrack", 0.0, 10.0, 0.5,
            "the rate r of decimation steps that unfix the decisions the surveys are least "
            "sure of (r / (1 + r) of the steps; 0: never)"),
        parameters::whole_parameter<&search_parameters::decimation_backtrack_from>(
            "decimation_backtrack_from", 0, 1000, 1,
            "the first attempt, counted from 0, whose decimation backtracks"),
        parameters::whole_parameter<&search_parameters::decimation_prefetch_min_variables>(
            "decimation_prefetch_min_variables", 0, std::uint64_t{1} << 31, 500'000,
            "on challenges of at least this many variables the sweeps prefetch what a clause "
            "ahead reads: more fuel, less time where that exceeds the caches"),
        parameters::whole_parameter<&search_parameters::remainder_flips_per_variable>(
            "remainder_flips_per_variable", 1, 1'000'000'000, 2'000,
            "the flip limit of the walk on what a decimation left, per variable of the "
            "remainder; past it the next attempt decimates again"),
    };
};

// What reading the hyperparameters gave: the parameters, or the reason they
// were refused (a NUL-terminated message; empty when accepted).
struct parameter_reading {
    static constexpr std::uint64_t message_capacity = parameters::message_capacity;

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
