/*
 * Fills the search parameters from the hyperparameters through the parameter table, with null and
 * an empty object both giving the defaults.
 */
#include "satisfiability/sat_probsat/search_parameters.h"

namespace zoq_algorithms::satisfiability::sat_probsat {

parameter_reading read_parameters(const zoq::json::object *hyperparameters) {
    parameter_reading reading;
    if (hyperparameters == nullptr || hyperparameters->size() == 0) return reading;
    // A refusal puts every parameter back to its default, leaving only the message.
    if (!parameters::read_parameters(search_parameters::table, "sat_probsat", hyperparameters,
                                     &reading.parameters, reading.message))
        reading.parameters = search_parameters{};
    return reading;
}

}  // namespace zoq_algorithms::satisfiability::sat_probsat
