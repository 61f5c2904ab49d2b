// The flip limit every plug-in's walk takes (walk/flip_limit.h): the
// product where it fits, at least 1, and never a wrapped product.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "satisfiability/sat_probsat/search_parameters.h"
#include "satisfiability/sat_varnel/flip_limit.h"
#include "satisfiability/walk/flip_limit.h"

namespace {

namespace sat_varnel = zoq_algorithms::satisfiability::sat_varnel;
namespace walk = zoq_algorithms::satisfiability::walk;
namespace sat_probsat = zoq_algorithms::satisfiability::sat_probsat;

constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();

TEST(FlipLimit, IsTheProductAtLeastOneAndHeldBelowTwoToThe64) {
    struct limit_case {
        std::uint64_t per_variable, num_variables, limit;
    };
    const limit_case cases[] = {
        {35, 0, 1},
        {35, 1, 35},
        {1, 0, 1},
        {1, most, most},
        {20'000, 1'000'000, 20'000'000'000},
        // The last count whose product fits, and the first that does not:
        // held at the largest multiple that fits, not wrapped.
        {1'000'000'000, most / 1'000'000'000, most / 1'000'000'000 * 1'000'000'000},
        {1'000'000'000, most / 1'000'000'000 + 1, most / 1'000'000'000 * 1'000'000'000},
        {35, most, most / 35 * 35},
        {35, std::uint64_t{1} << 63, most / 35 * 35},
    };
    for (const limit_case &c : cases)
        EXPECT_EQ(walk::flip_limit(c.per_variable, c.num_variables), c.limit)
            << c.per_variable << " per variable, " << c.num_variables << " variables";
}

TEST(FlipLimit, EachPluginTakesItsFlipsPerVariable) {
    for (const std::uint64_t n : {std::uint64_t{1}, std::uint64_t{300}, std::uint64_t{1} << 40}) {
        EXPECT_EQ(sat_varnel::max_flips_for(n), sat_varnel::flips_per_variable * n);
        sat_probsat::search_parameters parameters;
        parameters.flips_per_variable = 7;
        EXPECT_EQ(sat_probsat::max_flips_for(parameters, n), 7 * n);
    }
    EXPECT_EQ(sat_varnel::max_flips_for(0), 1u);
}

}  // namespace
