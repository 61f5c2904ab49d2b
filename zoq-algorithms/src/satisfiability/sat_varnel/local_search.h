// WalkSAT with break-count scoring and noise one half.
//
// Each step picks an unsatisfied clause uniformly, scores its variables by
// break count (the clauses that flipping the variable would leave without a
// true literal), and flips a variable of break count 0 if there is one;
// otherwise a fair draw chooses between a random variable of the clause and
// one of least break count.  Ties are broken by a uniform draw.  The order
// and width of every draw are fixed, because they decide which assignment a
// seed leads to.
//
// Break counts are read from the walk state, which every flip keeps exact
// (see walk/walk_state.h), so a step never walks an occurrence list to count
// them.  A count that a walk would have cut short, once it exceeded the best
// so far, loses to that best either way, so the choices are the same.
//
// The loop works on raw pointers into the walk state, held by the flip it
// holds (walk/walk_flip.h, which says why every index it uses is valid).  A
// checked build asserts each of them where the loop relies on it, and
// recounts the whole walk state (walk_check.h) every so many flips and at
// the end.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <limits>

#include "check.h"
#include "rng/chacha12_rng.h"
#include "satisfiability/sat_varnel/flip_limit.h"
#include "satisfiability/walk/fuel_bound_target.h"
#include "satisfiability/walk/search_outcome.h"
#include "satisfiability/walk/walk_check.h"
#include "satisfiability/walk/walk_flip.h"
#include "satisfiability/walk/walk_state.h"

namespace zoq_algorithms::satisfiability::sat_varnel {

template <typename layout>
class local_search {
    using index_t = typename walk::walk_flip<layout>::index_t;
    using truth_record = typename walk::walk_flip<layout>::truth_record;

public:
    // How far ahead a step fetches: nothing, the clause records of its flip
    // and the next pick's slot, or those and the next pick's counts and
    // starts as well.
    enum class prefetch_depth : std::uint8_t { none, records, next_candidates };

    // The depth that pays for a state of `clause_count` clauses.
    static prefetch_depth depth_for(std::uint64_t clause_count) noexcept {
        if (!prefetching_target || clause_count * sizeof(truth_record) <= prefetch_threshold_bytes)
            return prefetch_depth::none;
        if (can_look_ahead && clause_count * sizeof(std::uint64_t) > look_ahead_threshold_bytes)
            return prefetch_depth::next_candidates;
        return prefetch_depth::records;
    }

    local_search(walk::walk_state<layout> &state, zoq::rng::chacha12_rng &rng) noexcept
        : local_search(state, rng, depth_for(state.clause_count)) {}

    // At a chosen depth, which only changes what is fetched early: every
    // depth makes the same draws and flips.
    local_search(walk::walk_state<layout> &state, zoq::rng::chacha12_rng &rng,
                 prefetch_depth depth) noexcept
        : rng_(rng),
          slots_(state.slots),
          walk_(state),
          candidates_(state.candidates.data()),
          depth_(depth),
          state_(state) {}

    // Runs until no clause is unsatisfied (solved; the caller reports the
    // assignment) or until `max_flips` flips are done (exhausted).
    //
    // The walk runs on a copy of this object (the state's progress in it,
    // written back whole at the end) and on a cursor over the
    // generator's batch, locals whose addresses never leave the inlined
    // loop, so the compiler keeps their pointers, counts and the draw index
    // in registers.  Through the members themselves it could not: each
    // byte or index store of a flip might change them as far as it knows,
    // and it would load them all again every step.
    walk::search_outcome run(std::uint64_t max_flips) {
        local_search search = *this;
        search.walk_.progress() = state_.progress;
        zoq::rng::chacha12_rng::draw_cursor draws(rng_);
        const walk::search_outcome outcome = search.walk_at_depth(draws, max_flips);
        state_.progress = search.walk_.progress();
        if constexpr (zoq::checked_build) walk::check_walk(state_, state_.progress);
        return outcome;
    }

private:
    // Below this size the clause records stay close to the core along with
    // the rest of the state, and prefetching them only costs instructions
    // (BENCHMARKS.md has the sizes on either side of the threshold).
    static constexpr std::uint64_t prefetch_threshold_bytes = std::uint64_t{128} << 10;

    // Beyond this size of the slots the walk state outgrows the last-level
    // cache, and a step waits on memory at each link of its chain: the
    // pick's slot, its variables' counts and occurrence starts, their
    // lists, the records.  Fetching the likely next clause's counts and
    // starts during the flip takes one link off the next step's chain.
    // Below it those are cache hits, and the extra loads only cost time
    // (BENCHMARKS.md has both sides).
    static constexpr std::uint64_t look_ahead_threshold_bytes = std::uint64_t{8} << 20;

    // Prefetches buy only time (walk/fuel_bound_target.h).
    static constexpr bool prefetching_target = !walk::fuel_bound_target;

    // Reading the next clause's variables ahead needs slots that hold them
    // in one word, and comes with the layout that large inputs take.
    static constexpr bool can_look_ahead =
        prefetching_target && layout::slots::at_most_three_literals && layout::renumbers_clauses;

    using draw_cursor = zoq::rng::chacha12_rng::draw_cursor;

    // Flips between two recounts of the walk state in a checked build: at
    // least one per clause, so that the recounts cost about as much as the
    // flips between them, whatever the size.
    std::uint64_t check_interval() const noexcept {
        return walk_.clause_count() > 256 ? walk_.clause_count() : 256;
    }

    // The loop at this search's prefetch depth, inlined into run() as walk().
    // Only the depths the target and the layout can take are compiled: a
    // deeper one asked for runs at the deepest they can.
    [[gnu::always_inline]] walk::search_outcome walk_at_depth(draw_cursor &draws,
                                                              std::uint64_t max_flips) {
        if constexpr (!prefetching_target) {
            return walk<prefetch_depth::none>(draws, max_flips);
        } else {
            if constexpr (can_look_ahead) {
                if (depth_ == prefetch_depth::next_candidates)
                    return walk<prefetch_depth::next_candidates>(draws, max_flips);
            }
            return depth_ == prefetch_depth::none ? walk<prefetch_depth::none>(draws, max_flips)
                                                  : walk<prefetch_depth::records>(draws, max_flips);
        }
    }

    // The loop of run(), inlined into it so that `this` is run's local copy.
    // It counts the flips left rather than those done, and takes the
    // prefetch choice as a constant: two values fewer that the loop keeps
    // in registers, of which x86_64 has too few for all it would hold.
    template <prefetch_depth depth>
    [[gnu::always_inline]] walk::search_outcome walk(draw_cursor &draws, std::uint64_t max_flips) {
        std::uint64_t flips_left = max_flips;
        [[maybe_unused]] std::uint64_t flips_to_check = check_interval();
        for (;;) {
            if (walk_.unsat_count() == 0) return {walk::search_end::solved, max_flips - flips_left};
            const std::uint32_t variable = choose_variable(draws);
            ZOQ_ASSERT(variable < walk_.num_variables());
            // The slots are twice the size of the clause records, so they
            // outgrow the core's caches wherever the records do.
            if constexpr (depth != prefetch_depth::none)
                prefetch_next_pick<depth == prefetch_depth::next_candidates>(draws);
            walk_.template flip<depth != prefetch_depth::none>(variable);
            if constexpr (zoq::checked_build) {
                if (--flips_to_check == 0) {
                    walk::check_walk(state_, walk_.progress());
                    flips_to_check = check_interval();
                }
            }
            if (--flips_left == 0) return {walk::search_end::exhausted, max_flips};
        }
    }

    // One step's pick: the clause, its scan, and the variable to flip.
    [[gnu::always_inline]] std::uint32_t choose_variable(draw_cursor &draws) {
        const index_t clause = walk_.unsat_clause(draws.bounded_u64(walk_.unsat_count()));
        ZOQ_ASSERT(clause < walk_.clause_count());
        const auto literals = slots_.at(clause);
        if constexpr (layout::slots::at_most_three_literals)
            return choose_among_three(draws, literals);
        const std::uint32_t length = literals.size();
        ZOQ_ASSERT(length >= 2);

        // Above every count, so the first literal always starts the list.
        index_t best_break = std::numeric_limits<index_t>::max();
        std::uint64_t candidate_count = 0;
        for (std::uint32_t k = 0; k < length; ++k) {
            ZOQ_ASSERT(literals.literal(k) < 2 * walk_.num_variables());
            const std::uint32_t variable = walk::variable_of(literals.literal(k));
            // One of these variables is flipped next: start fetching its
            // occurrence lists while the choice is made.
            if constexpr (prefetching_target) walk_.prefetch_occurrences(variable);
            const index_t count = walk_.break_count(variable);
            // Without branches, since the comparison is a coin toss: a new
            // best restarts the list, an equal count extends it, and a
            // worse one leaves its store past the end, where the next
            // store overwrites it.  The store stays inside the buffer,
            // which has room for every literal of the clause.
            const bool better = count < best_break;
            candidate_count = better ? 0 : candidate_count;
            candidates_[candidate_count] = variable;
            candidate_count += count <= best_break;
            best_break = better ? count : best_break;
        }
        ZOQ_ASSERT(candidate_count >= 1 && candidate_count <= length);

        if (best_break == 0) {
            if (candidate_count == 1) return candidates_[0];
            return candidates_[draws.bounded_u32(static_cast<std::uint32_t>(candidate_count))];
        }
        if (draws.fair_bool())
            return walk::variable_of(literals.literal(draws.bounded_u32(length)));
        return candidates_[draws.bounded_u32(static_cast<std::uint32_t>(candidate_count))];
    }

    // choose_variable for a clause of two or three literals, the whole scan
    // written out: the least count is the minimum of the three, and the
    // candidates are the variables whose count equals it, in clause order,
    // which is the list the scan builds.  A two-literal clause's absent
    // third literal takes a count above every other, so it never joins.
    template <typename view>
    [[gnu::always_inline]] std::uint32_t choose_among_three(draw_cursor &draws, view literals) {
        const std::uint32_t length = literals.size();
        std::uint32_t variables[3];
        walk_.template read_short_clause<prefetching_target>(literals, variables);
        const index_t count0 = walk_.break_count(variables[0]);
        const index_t count1 = walk_.break_count(variables[1]);
        // A two-literal clause's third field names variable 0, which is
        // always there to read.
        const index_t count2 =
            length == 3 ? walk_.break_count(variables[2]) : std::numeric_limits<index_t>::max();
        const index_t best_break = std::min(count0, std::min(count1, count2));
        // Each variable is stored at the next free place and kept there
        // only when its count is the least, as in the scan.
        std::uint32_t candidates[3];
        std::uint32_t candidate_count = 0;
        candidates[candidate_count] = variables[0];
        candidate_count += count0 == best_break;
        candidates[candidate_count] = variables[1];
        candidate_count += count1 == best_break;
        candidates[candidate_count] = variables[2];
        candidate_count += count2 == best_break;

        if (best_break == 0) {
            if (candidate_count == 1) return candidates[0];
            return candidates[draws.bounded_u32(candidate_count)];
        }
        if (draws.fair_bool()) return variables[draws.bounded_u32(length)];
        return candidates[draws.bounded_u32(candidate_count)];
    }

    // The next step's pick is its first draw scaled by the unsatisfied
    // count after this flip.  The draw can be read ahead, and the flip moves
    // the count by a few at most, usually down by one as the picked clause
    // becomes satisfied: scaling by the count before the flip and by one less
    // names the clause picked next in most steps (BENCHMARKS.md says how
    // often).  Fetching both slots now lets the miss
    // overlap the flip; a wrong guess costs only the fetch, and no draw is
    // taken.  The count is at least 1 here, as a clause was just picked, and
    // each guess is below the count it scales, so both index the list.
    //
    // With `candidates`, each guessed slot is also read, which waits for it
    // while the flip's own loads go on, and its variables' break counts and
    // occurrence starts are fetched.  Every guess names a listed clause, and
    // every variable field of a packed slot names a variable (a two-literal
    // clause's third field names variable 0), so each read is in bounds.
    template <bool candidates>
    [[gnu::always_inline]] void prefetch_next_pick(const draw_cursor &draws) const {
        const std::uint64_t draw = draws.peek_u64_hint();
        index_t guesses[2];
        std::uint32_t g = 0;
        for (const std::uint64_t count : {walk_.unsat_count(), walk_.unsat_count() - 1}) {
            const auto guess =
                static_cast<std::uint64_t>((static_cast<unsigned __int128>(draw) * count) >> 64);
            guesses[g] = walk_.unsat_clause(guess);
            __builtin_prefetch(slots_.address_of(guesses[g++]));
        }
        if constexpr (candidates) {
            for (const index_t clause : guesses) {
                const auto literals = slots_.at(clause);
                for (std::uint32_t k = 0; k < 3; ++k) {
                    const std::uint32_t variable = literals.variable(k);
                    ZOQ_ASSERT(variable < walk_.num_variables());
                    walk_.prefetch_count_and_start(variable);
                }
            }
        }
    }

    // The generator and the slots lead the object: run() copies it into
    // registers in field order, and in this order the loop is given the
    // registers that BENCHMARKS.md's flip-rate figures were measured with.
    zoq::rng::chacha12_rng &rng_;
    const typename layout::slots::reader slots_;
    walk::walk_flip<layout> walk_;
    std::uint32_t *const candidates_;
    const prefetch_depth depth_;
    walk::walk_state<layout> &state_;
};

}  // namespace zoq_algorithms::satisfiability::sat_varnel
