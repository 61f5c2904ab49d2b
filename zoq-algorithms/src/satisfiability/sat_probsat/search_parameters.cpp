#include "satisfiability/sat_probsat/search_parameters.h"

namespace zoq_algorithms::satisfiability::sat_probsat {

parameter_reading read_parameters(const zoq::json::object *hyperparameters) {
    parameter_reading reading;
    if (hyperparameters == nullptr || hyperparameters->size() == 0) return reading;
    if (!parameters::read_parameters(search_parameters::table, "sat_probsat", hyperparameters,
                                     &reading.parameters, reading.message))
        reading.parameters = search_parameters{};
    return reading;
}

std::uint64_t flip_limit(std::uint64_t per_variable, std::uint64_t num_variables) noexcept {
    std::uint64_t limit;
    if (__builtin_mul_overflow(num_variables, per_variable, &limit)) return ~std::uint64_t{0};
    return limit == 0 ? 1 : limit;
}

}  // namespace zoq_algorithms::satisfiability::sat_probsat
