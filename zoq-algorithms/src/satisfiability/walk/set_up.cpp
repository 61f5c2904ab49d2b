#include "satisfiability/walk/set_up.h"

#include <tuple>
#include <utility>

#include "containers/vec.h"
#include "rng/chacha12_rng.h"
#include "satisfiability/walk/simplify.h"
#include "satisfiability/walk/walk_state.h"
#include "satisfiability/walk/working_clauses.h"

namespace zoq_algorithms::satisfiability::walk {

namespace {

// Bytes 0 to 7 of the challenge seed, little-endian; the rest is unused.
std::uint64_t seed_number(const std::uint8_t (&seed)[32]) noexcept {
    std::uint64_t number = 0;
    for (int byte = 7; byte >= 0; --byte) number = (number << 8) | seed[byte];
    return number;
}

}  // namespace

template <typename layout>
search_start<layout> set_up(const zoq_challenge &challenge, const input_shape &shape) {
    using index_t = typename layout::index_type;
    search_start<layout> start{
        zoq::rng::chacha12_rng::seed_from_u64(seed_number(challenge.seed)), false, {}};

    working_clauses<index_t> clauses;
    clauses.literals = zoq::vec<literal_code>::filled(shape.literal_count, 0);
    clauses.starts = zoq::vec<index_t>::filled(challenge.clauses.length + 1, 0);
    zoq::vec<std::uint8_t> forced =
        zoq::vec<std::uint8_t>::filled(challenge.num_variables, not_forced);
    if (!simplify(challenge, clauses, forced.data())) {
        start.conflict = true;
        return start;
    }
    start.state = build_walk_state<layout>(std::move(clauses), forced, start.rng);
    return start;
}

// The definitions for every layout of the list: instantiating this class
// defines its member, which names, and so instantiates, set-up for each
// layout.
template <typename list>
struct set_up_definitions;

template <typename... layouts>
struct set_up_definitions<layout_list<layouts...>> {
    static constexpr std::tuple functions{&set_up<layouts>...};
};

template struct set_up_definitions<solver_layouts>;

}  // namespace zoq_algorithms::satisfiability::walk
