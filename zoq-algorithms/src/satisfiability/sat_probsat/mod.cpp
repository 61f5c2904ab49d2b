/*
 * Turns a caller's hyperparameters into a search run, or prints the algorithm's help. Parameters
 * are read in full before the search starts, so a refused set comes back as an error with no
 * search done. Help takes its parameter list from the search parameters' own table, between two
 * fixed texts.
 */
#include "satisfiability/sat_probsat/mod.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "fault.h"
#include "satisfiability/sat_probsat/refusal_error.h"
#include "satisfiability/sat_probsat/search_parameters.h"
#include "satisfiability/sat_probsat/solver.h"

namespace zoq_algorithms::satisfiability::sat_probsat {

// Both `challenge` and `save_solution_table` are dereferenced unchecked, so neither may be null;
// `hyperparameters` goes to the reader as it came.
zoq_error *solve_challenge(const zoq_challenge *challenge, void *save_solution_context,
                           const zoq_save_solution_table *save_solution_table,
                           const zoq::json::object *hyperparameters) {
    const parameter_reading reading = read_parameters(hyperparameters);
    if (!reading.accepted()) return make_refusal_error(reading.message);
    solve(*challenge, reading.parameters, save_solution_context, *save_solution_table);
    // Null means only that the parameters were accepted and the search returned, not that a
    // solution was found.
    return nullptr;
}

namespace {

// True means stdio took the text, which may still sit in its buffer.
bool write_out(const char *text) { return std::fputs(text, stdout) != EOF; }

}  // namespace

void help() {
    // Ends with the heading that the parameter list continues, so the list must be printed
    // straight after it.
    static constexpr char about[] =
        "sat_probsat: survey-propagation-guided decimation, then probSAT local\n"
        "search (break-only polynomial probabilities) after unit propagation.\n"
        "On challenges of at least decimation_min_variables variables, rounds of\n"
        "survey propagation fix the most biased variables and propagate units\n"
        "until every survey is small; the walk then takes the clauses left.  A\n"
        "decimation whose surveys do not settle, or whose remainder the walk does\n"
        "not finish, is tried again with noise in the ranking; once every attempt\n"
        "has failed the walk takes the whole formula.  Each step of the walk\n"
        "picks an unsatisfied clause and flips one of its variables with\n"
        "probability proportional to (eps / (eps + break))^cb.  The solution is\n"
        "reported as soon as it is found.\n"
        "\n"
        "Hyperparameters (a JSON object; every key optional):\n";
    static constexpr char refusals[] =
        "An unknown key, a key given twice, or a value of another type or out of\n"
        "range is refused with an error naming the key.\n";
    // Flushed at once, so that a failing standard output shows here.
    if (!write_out(about) ||
        !parameters::write_parameter_help(search_parameters::table, write_out) ||
        !write_out(refusals) || std::fflush(stdout) == EOF) {
        // Copied first, since a later library call may overwrite errno; the chain above stops at
        // its first failure.
        const int cause = errno;
        zoq::raise_fault_format(std::source_location::current(), "failed printing to stdout: %s",
                                std::strerror(cause));
    }
}

}  // namespace zoq_algorithms::satisfiability::sat_probsat
