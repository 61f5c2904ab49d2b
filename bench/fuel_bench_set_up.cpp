/*
 * Measures the challenge once, then runs set-up from that shape and passes back its conflict flag.
 */
#include "fuel_bench_set_up.h"

#include "satisfiability/walk/set_up.h"

namespace zoq_bench {

namespace walk = zoq_algorithms::satisfiability::walk;

bool set_up_alone(const zoq_challenge &challenge) {
    const walk::input_shape shape = walk::measure_input(challenge);
    // The layout is a type chosen from a run-time shape, hence the templated lambda.
    return walk::with_layout_for(
        shape, [&]<typename layout>() { return walk::set_up<layout>(challenge, shape).conflict; });
}

}  // namespace zoq_bench
