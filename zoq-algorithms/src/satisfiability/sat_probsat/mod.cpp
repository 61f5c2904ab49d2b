#include "satisfiability/sat_probsat/mod.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "fault.h"
#include "satisfiability/sat_probsat/refusal_error.h"
#include "satisfiability/sat_probsat/search_parameters.h"
#include "satisfiability/sat_probsat/solver.h"

namespace zoq_algorithms::satisfiability::sat_probsat {

zoq_error *solve_challenge(const zoq_challenge *challenge, void *save_solution_context,
                           const zoq_save_solution_table *save_solution_table,
                           const zoq::json::object *hyperparameters) {
    const parameter_reading reading = read_parameters(hyperparameters);
    if (!reading.accepted()) return make_refusal_error(reading.message);
    solve(*challenge, reading.parameters, save_solution_context, *save_solution_table);
    return nullptr;
}

void help() {
    static constexpr char text[] =
        "sat_probsat: survey-propagation-guided decimation, then probSAT local\n"
        "search (break-only polynomial probabilities) after unit propagation.\n"
        "On challenges of at least decimation_min_variables variables, rounds of\n"
        "survey propagation fix the most biased variables and propagate units\n"
        "until the surveys vanish; the walk then takes the clauses left.  A\n"
        "decimation whose surveys do not settle, or whose remainder the walk does\n"
        "not finish, is tried again with noise in the ranking; once every attempt\n"
        "has failed the walk takes the whole formula.  Each step of the walk\n"
        "picks an unsatisfied clause and flips one of its variables with\n"
        "probability proportional to (eps / (eps + break))^cb.  The solution is\n"
        "reported as soon as it is found.\n"
        "\n"
        "Hyperparameters (a JSON object; every key optional):\n"
        "  cb                  number in [0, 10], default 2.06: the exponent\n"
        "  eps                 number in [0.01, 100], default 0.9: the offset\n"
        "  clause_pick         \"rotating\" (default) or \"uniform\": the unsatisfied\n"
        "                      clause of a step is the one at the flips left modulo\n"
        "                      their count, or a uniform draw\n"
        "  flips_per_variable  whole number in [1, 1000000000], default 20000:\n"
        "                      the search gives up after this many flips per variable\n"
        "                      of the challenge\n"
        "  decimation          \"survey\" (default) or \"none\": whether decimation\n"
        "                      runs before the walk\n"
        "  decimation_min_variables\n"
        "                      whole number in [0, 2147483648], default 8000:\n"
        "                      smaller challenges go to the walk at once\n"
        "  decimation_fraction number in [0.001, 0.5], default 0.02: the share of\n"
        "                      the free variables a round of decimation fixes\n"
        "  decimation_attempts whole number in [1, 1000], default 10: decimations,\n"
        "                      each from fresh starting surveys, tried before the\n"
        "                      walk takes the whole formula\n"
        "  decimation_noise    number in [0, 1], default 0.05: every attempt after\n"
        "                      the first ranks each bias scaled by 1 + noise * u,\n"
        "                      u uniform in [0, 1), so that it fixes other variables\n"
        "  remainder_flips_per_variable\n"
        "                      whole number in [1, 1000000000], default 2000: the\n"
        "                      walk on what a decimation left gives up after this\n"
        "                      many flips per variable of the remainder, and the\n"
        "                      next attempt decimates again\n"
        "An unknown key, a value of another type or out of range is refused with an\n"
        "error naming the key.\n";
    // Flushed at once, so that a failing standard output shows here.
    if (std::fputs(text, stdout) == EOF || std::fflush(stdout) == EOF) {
        const int cause = errno;
        zoq::raise_fault_format(std::source_location::current(), "failed printing to stdout: %s",
                                std::strerror(cause));
    }
}

}  // namespace zoq_algorithms::satisfiability::sat_probsat
