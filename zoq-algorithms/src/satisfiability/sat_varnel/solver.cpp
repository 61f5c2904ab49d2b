#include "satisfiability/sat_varnel/solver.h"

#include <limits>

#include "containers/vec.h"
#include "rng/chacha12_rng.h"
#include "satisfiability/sat_varnel/local_search.h"
#include "satisfiability/sat_varnel/save_solution.h"
#include "satisfiability/sat_varnel/simplify.h"
#include "satisfiability/sat_varnel/walk_state.h"
#include "satisfiability/sat_varnel/working_clauses.h"

namespace zoq_algorithms::satisfiability::sat_varnel {

namespace {

// Bytes 0 to 7 of the challenge seed, little-endian; the rest is unused.
std::uint64_t seed_number(const std::uint8_t (&seed)[32]) noexcept {
    std::uint64_t number = 0;
    for (int byte = 7; byte >= 0; --byte) number = (number << 8) | seed[byte];
    return number;
}

std::uint64_t input_literal_count(const zoq_challenge &challenge) noexcept {
    const zoq_list *clauses = static_cast<const zoq_list *>(challenge.clauses.data);
    std::uint64_t total = 0;
    for (std::uint64_t c = 0; c < challenge.clauses.length; ++c) total += clauses[c].length;
    return total;
}

}  // namespace

bool fits_narrow_indices(const zoq_challenge &challenge) noexcept {
    // Working clauses and literals never outnumber the input's, so their
    // counts, and the ends one past their last indices, fit when these do.
    // The variable count bounds the index of the occurrence starts' sentinel
    // entry after the last variable.
    constexpr std::uint64_t limit = std::numeric_limits<std::uint32_t>::max();
    return challenge.num_variables < limit && challenge.clauses.length < limit &&
           input_literal_count(challenge) < limit;
}

bool fits_compact_layout(const zoq_challenge &challenge) noexcept {
    if (challenge.num_variables > packed_slots::variable_limit ||
        challenge.clauses.length >= packed_truth::payload_limit)
        return false;
    const zoq_list *clauses = static_cast<const zoq_list *>(challenge.clauses.data);
    for (std::uint64_t c = 0; c < challenge.clauses.length; ++c)
        if (clauses[c].length > 3) return false;
    return true;
}

template <typename layout>
search_start<layout> set_up(const zoq_challenge &challenge) {
    using index_t = typename layout::index_type;
    search_start<layout> start{zoq::rng::chacha12_rng::seed_from_u64(seed_number(challenge.seed)),
                                false, {}};

    working_clauses<index_t> clauses;
    clauses.literals = zoq::vec<literal_code>::filled(input_literal_count(challenge), 0);
    clauses.starts = zoq::vec<index_t>::filled(challenge.clauses.length + 1, 0);
    zoq::vec<std::uint8_t> forced =
        zoq::vec<std::uint8_t>::filled(challenge.num_variables, not_forced);
    if (!simplify(challenge, clauses, forced.data())) {
        start.conflict = true;
        return start;
    }
    start.state = build_walk_state<layout>(static_cast<working_clauses<index_t> &&>(clauses),
                                           forced, start.rng);
    return start;
}

template <typename layout>
solve_outcome solve_after_initial_save(const zoq_challenge &challenge, void *save_solution_context,
                                       const zoq_save_solution_table &save_solution_table) {
    search_start<layout> start = set_up<layout>(challenge);
    if (start.conflict) return {search_end::conflict, 0};
    const solve_outcome outcome =
        local_search<layout>(start.state, start.rng).run(max_flips_for(challenge.num_variables));
    if (outcome.end == search_end::solved)
        save_solution(start.state.assignment(), save_solution_context, save_solution_table);
    return outcome;
}

template search_start<general_layout<std::uint32_t>> set_up<general_layout<std::uint32_t>>(const zoq_challenge &);
template solve_outcome solve_after_initial_save<general_layout<std::uint32_t>>(
    const zoq_challenge &, void *, const zoq_save_solution_table &);
template search_start<general_layout<std::uint64_t>> set_up<general_layout<std::uint64_t>>(const zoq_challenge &);
template solve_outcome solve_after_initial_save<general_layout<std::uint64_t>>(
    const zoq_challenge &, void *, const zoq_save_solution_table &);
template search_start<compact_layout> set_up<compact_layout>(const zoq_challenge &);
template solve_outcome solve_after_initial_save<compact_layout>(
    const zoq_challenge &, void *, const zoq_save_solution_table &);

}  // namespace zoq_algorithms::satisfiability::sat_varnel
