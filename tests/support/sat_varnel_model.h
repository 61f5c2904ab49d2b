// A plain model of the sat_varnel algorithm, written for clarity, not speed:
// lists of clauses rebuilt in every simplification round, occurrence lists
// of vectors, break counts counted afresh by walking those lists (stopping
// once past the best), and a hash map of positions in the unsatisfied list.
//
// The solver's tests and its differential fuzzer hold the solver to it, so
// it depends on nothing but the standard library and the ChaCha12 generator
// (no test framework).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "rng/chacha12_rng.h"

namespace sat_varnel_model {

using zoq::rng::chacha12_rng;
using clause_list = std::vector<std::vector<std::int32_t>>;

// What the model reports: every save as a '0'/'1' string (variable 1
// first), the flips made, and how the solve ended.
struct model_result {
    std::vector<std::string> saves;
    std::uint64_t flips = 0;
    std::string end;  // "solved", "exhausted", "conflict" or "fault"
};

inline std::string as_text(const std::vector<bool> &values) {
    std::string text;
    for (bool value : values) text.push_back(value ? '1' : '0');
    return text;
}

// Looks only past position p, so the last copy of a repeated literal is the one kept: {1,2,1}
// becomes {2,1}.
inline bool occurs_after(const std::vector<std::int32_t> &clause, std::size_t p,
                         std::int64_t literal) {
    return std::find(clause.begin() + static_cast<std::ptrdiff_t>(p) + 1, clause.end(), literal) !=
           clause.end();
}

// What simplification leaves: the working clauses and the forced values, or
// how the solve ended already ("conflict" or "fault" in `end`).
struct model_simplification {
    std::string end;
    clause_list working;
    // The two are never both set for a variable: once one is set, a clause holding only the
    // opposite literal loses it and becomes a conflict.
    std::vector<bool> forced_true, forced_false;
};

// Repeats whole passes until one changes nothing. A unit clause forces its variable at once, so
// later clauses see it in the same pass and earlier ones in the next: with {-1,2,3},{1} the first
// clause is cut to {2,3} in pass two. Each changing pass removes a literal or a clause, so the
// loop ends.
inline model_simplification model_simplify(std::uint64_t n, const clause_list &clauses) {
    model_simplification result;
    std::vector<bool> &forced_true = result.forced_true, &forced_false = result.forced_false;
    forced_true.assign(n, false);
    forced_false.assign(n, false);
    clause_list pending = clauses, &working = result.working;
    for (;;) {
        bool unchanged = true;
        working.clear();
        for (const auto &clause : pending) {
            std::vector<std::int32_t> survivors;
            bool dropped = false;
            for (std::size_t p = 0; p < clause.size(); ++p) {
                const std::int64_t l = clause[p];
                const std::int64_t v = (l < 0 ? -l : l) - 1;
                // Literal 0 gives v = -1 and lands here too. Literals behind one that drops the
                // clause are not reached, so they go unchecked.
                if (v < 0 || static_cast<std::uint64_t>(v) >= n) {
                    result.end = "fault";
                    return result;
                }
                // This test must come before the next one, which takes any variable still found
                // forced to mean a false literal.
                if ((l > 0 && forced_true[v]) || (l < 0 && forced_false[v]) ||
                    occurs_after(clause, p, -l)) {
                    dropped = true;
                    break;
                }
                if (forced_true[v] || forced_false[v] || occurs_after(clause, p, l)) {
                    unchanged = false;
                    continue;
                }
                survivors.push_back(static_cast<std::int32_t>(l));
            }
            if (dropped) {
                unchanged = false;
                continue;
            }
            if (survivors.empty()) {
                result.end = "conflict";
                return result;
            }
            if (survivors.size() == 1) {
                const std::int32_t l = survivors[0];
                (l > 0 ? forced_true : forced_false)[std::abs(l) - 1] = true;
                unchanged = false;
                continue;
            }
            working.push_back(survivors);
        }
        // After an unchanged pass each working clause has at least two literals, on distinct
        // variables, none of them forced.
        if (unchanged) break;
        pending = working;
    }
    return result;
}

// The generator of a solve: keyed by bytes 0 to 7 of the seed.
inline chacha12_rng model_rng(const std::uint8_t (&seed)[32]) {
    std::uint64_t seed_number = 0;
    // Byte 0 ends up lowest: seed bytes 1, 2 and then zeros give 0x0201.
    for (int byte = 7; byte >= 0; --byte) seed_number = seed_number << 8 | seed[byte];
    return chacha12_rng::seed_from_u64(seed_number);
}

// Runs a random walk on the simplified clauses: pick an unsatisfied clause, choose one of its
// variables, flip it. The sequence of generator calls and the order of unsat decide the choices,
// so adding, skipping or reordering either changes later flips.
inline model_result model_solve(std::uint64_t num_variables, const clause_list &clauses,
                                const std::uint8_t (&seed)[32]) {
    model_result result;
    const std::uint64_t n = num_variables;
    result.saves.push_back(std::string(n, '0'));
    chacha12_rng rng = model_rng(seed);
    model_simplification simplified = model_simplify(n, clauses);
    if (!simplified.end.empty()) {
        result.end = simplified.end;
        return result;
    }
    const clause_list &working = simplified.working;
    const std::vector<bool> &forced_true = simplified.forced_true;
    const std::vector<bool> &forced_false = simplified.forced_false;

    const std::size_t clause_count = working.size();
    std::vector<bool> assignment(n);
    // Forced variables take no draw; the others draw in index order, even when no working clause
    // holds them.
    for (std::uint64_t v = 0; v < n; ++v)
        assignment[v] = forced_true[v] ? true : forced_false[v] ? false : rng.fair_bool();
    std::vector<std::vector<std::uint64_t>> positive(n), negative(n);
    std::vector<std::uint64_t> true_count(clause_count, 0);
    for (std::size_t i = 0; i < clause_count; ++i) {
        for (std::int32_t l : working[i]) {
            const std::size_t v = static_cast<std::size_t>(std::abs(l)) - 1;
            (l > 0 ? positive : negative)[v].push_back(i);
            if (assignment[v] == (l > 0)) ++true_count[i];
        }
    }
    // unsat and position mirror each other: unsat[position[k]] == k for each clause listed.
    std::vector<std::uint64_t> unsat;
    std::unordered_map<std::uint64_t, std::uint64_t> position;
    for (std::size_t i = 0; i < clause_count; ++i) {
        if (true_count[i] == 0) {
            position[i] = unsat.size();
            unsat.push_back(i);
        }
    }
    auto append = [&](std::uint64_t k) {
        position[k] = unsat.size();
        unsat.push_back(k);
    };
    // Fills the gap with the last entry: removing 4 from {4,7,9} leaves {9,7}. If k was last
    // itself, p equals the new size and nothing moves.
    auto remove = [&](std::uint64_t k) {
        const std::uint64_t p = position.at(k);
        position.erase(k);
        const std::uint64_t last = unsat.back();
        unsat.pop_back();
        if (p < unsat.size()) {
            unsat[p] = last;
            position[last] = p;
        }
    };

    std::uint64_t max_flips = n * 35;
    if (max_flips == 0) max_flips = 1;
    for (;;) {
        if (unsat.empty()) {
            result.saves.push_back(as_text(assignment));
            result.end = "solved";
            return result;
        }
        const auto &clause = working[unsat[rng.bounded_u64(unsat.size())]];
        // A break count is at most clause_count - 1, since the picked clause has no true literal,
        // so the first variable always becomes a candidate.
        std::uint64_t best_break = clause_count;
        std::vector<std::size_t> candidates;
        for (std::int32_t l : clause) {
            const std::size_t v = static_cast<std::size_t>(std::abs(l)) - 1;
            std::uint64_t count = 0;
            // Walks the clauses where v's literal is true now; one with a true count of 1 would
            // become unsatisfied. Past best_break the exact count no longer matters.
            for (std::uint64_t k : assignment[v] ? positive[v] : negative[v]) {
                if (true_count[k] == 1) ++count;
                if (count > best_break) break;
            }
            if (count < best_break) {
                best_break = count;
                candidates = {v};
            } else if (count == best_break) {
                candidates.push_back(v);
            }
        }
        std::size_t v;
        // A lone candidate without breaks is taken with no generator call, whereas the last branch
        // calls bounded_u32 even for one.
        if (best_break == 0) {
            v = candidates.size() == 1
                    ? candidates[0]
                    : candidates[rng.bounded_u32(static_cast<std::uint32_t>(candidates.size()))];
        } else if (rng.fair_bool()) {
            v = static_cast<std::size_t>(
                    std::abs(clause[rng.bounded_u32(static_cast<std::uint32_t>(clause.size()))])) -
                1;
        } else {
            v = candidates[rng.bounded_u32(static_cast<std::uint32_t>(candidates.size()))];
        }
        const bool was = assignment[v];
        // Going through the negative list first fixes how unsat is rearranged. If v was true, its
        // negative literals become true and a count leaving 0 removes the clause; its positive
        // ones become false and a count of 1 appends it.
        for (std::uint64_t k : negative[v]) {
            if (was) {
                if (true_count[k]++ == 0) remove(k);
            } else {
                if (true_count[k] == 1) append(k);
                --true_count[k];
            }
        }
        for (std::uint64_t k : positive[v]) {
            if (was) {
                if (true_count[k] == 1) append(k);
                --true_count[k];
            } else {
                if (true_count[k]++ == 0) remove(k);
            }
        }
        assignment[v] = !was;
        // Checked before unsat is looked at again, so a formula satisfied by the last allowed flip
        // still ends as "exhausted".
        if (++result.flips == max_flips) {
            result.end = "exhausted";
            return result;
        }
    }
}

}  // namespace sat_varnel_model
