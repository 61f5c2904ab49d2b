// Simplification of the clause set, in rounds until a round changes nothing.
//
// A round visits every clause in order and keeps, for each, the literals
// that survive:
// - the clause is dropped whole when a literal is already true under a
//   forced variable, or when the literal's complement occurs later in it;
// - one occurrence is dropped when its variable is forced (the literal is
//   false), or when the same literal occurs again later, so of several equal
//   literals the last one survives;
// - no survivor is a conflict and ends everything at once; one survivor
//   forces its variable, visibly to every clause visited after it; two or
//   more make a working clause.
//
// The first round reads the challenge's clauses and validates every literal
// that it visits: a literal 0 or one naming a variable beyond n faults as an
// index out of range.  Its survivors never name a variable twice, so later
// rounds only have to look at the forced flags; they compact the working
// clauses in place, which is safe because a round never writes ahead of the
// position it reads.
//
// A later round can only change a clause through a variable forced after the
// clause was last visited.  So when a round forces nothing, the next one
// would change nothing, and it is not run: the rounds end with the same
// clauses, one pass over them earlier.
#pragma once

#include <cstdint>

#include "fault.h"
#include "satisfiability/walk/working_clauses.h"
#include "zoq/plugin_abi.h"

namespace zoq_algorithms::satisfiability::walk {

namespace simplify_detail {

// Whether `literal` occurs in clause[after + 1 .. length).  Compared in 64
// bits so that the complement of the most negative literal needs no care.
inline bool occurs_after(const std::int32_t *clause, std::uint64_t after, std::uint64_t length,
                         std::int64_t literal) noexcept {
    for (std::uint64_t q = after + 1; q < length; ++q)
        if (clause[q] == literal) return true;
    return false;
}

// Whether no two of the clause's literals name the same variable, decided
// without a scan for the short clauses that make up most instances: then no
// literal can have its complement or a repeat later in the clause.  False
// for longer clauses, which take the scans.
inline bool names_distinct_variables(const std::int32_t *clause, std::uint64_t length) noexcept {
    // Compared in 64 bits, like the scans, so that the most negative literal
    // needs no care.
    const auto variable = [clause](std::uint64_t p) {
        const std::int64_t literal = clause[p];
        return literal < 0 ? -literal : literal;
    };
    if (length == 3)
        return variable(0) != variable(1) && variable(0) != variable(2) &&
               variable(1) != variable(2);
    if (length == 2) return variable(0) != variable(1);
    return length < 2;
}

// What a clause came to once its survivors have been written.
enum class clause_fate { kept, dropped, forced, conflict };

template <typename index_t>
class rounds {
public:
    rounds(working_clauses<index_t> &clauses, std::uint8_t *forced) noexcept
        : clauses_(clauses), forced_(forced) {}

    // Round one: from the challenge's clauses into the working store, which
    // has room for all of them.  Returns false on a conflict.
    bool first_round(const zoq_challenge &challenge, bool &forced_any) {
        const std::uint64_t num_variables = challenge.num_variables;
        const zoq_list *input = static_cast<const zoq_list *>(challenge.clauses.data);
        literal_code *out = clauses_.literals.data();
        index_t *starts = clauses_.starts.data();
        std::uint64_t kept = 0;
        std::uint64_t write = 0;
        starts[0] = 0;
        for (std::uint64_t c = 0; c < challenge.clauses.length; ++c) {
            const std::int32_t *clause = static_cast<const std::int32_t *>(input[c].data);
            const std::uint64_t length = input[c].length;
            const std::uint64_t clause_start = write;
            const bool distinct = names_distinct_variables(clause, length);
            bool dropped_whole = false;
            for (std::uint64_t p = 0; p < length; ++p) {
                const std::int32_t literal = clause[p];
                // |literal| - 1 in 64 bits, where the most negative literal
                // has a magnitude; a literal 0 wraps to 2^64 - 1 and fails
                // the check.
                const std::int64_t wide = literal;
                const std::uint64_t variable =
                    static_cast<std::uint64_t>(wide < 0 ? -wide : wide) - 1;
                if (variable >= num_variables) [[unlikely]]
                    zoq::raise_index_out_of_range(variable, num_variables);
                const std::uint8_t forced = forced_[variable];
                const bool negative = literal < 0;
                if (forced == (negative ? forced_false : forced_true) ||
                    (!distinct &&
                     occurs_after(clause, p, length, -static_cast<std::int64_t>(literal)))) {
                    dropped_whole = true;
                    break;
                }
                if (forced != not_forced || (!distinct && occurs_after(clause, p, length, literal)))
                    continue;
                out[write++] = positive_code(static_cast<std::uint32_t>(variable)) |
                               static_cast<literal_code>(negative);
            }
            if (!close_clause(clause_start, write, dropped_whole, kept, forced_any)) return false;
        }
        clauses_.clause_count = kept;
        return true;
    }

    // A later round, in place over the working store.  Returns false on a
    // conflict.
    bool later_round(bool &forced_any) {
        literal_code *literals = clauses_.literals.data();
        index_t *starts = clauses_.starts.data();
        const std::uint64_t read_count = clauses_.clause_count;
        std::uint64_t kept = 0;
        std::uint64_t write = 0;
        // starts[c + 1] may be overwritten by the clause just kept, so the
        // start of the next clause is carried over from the previous end.
        std::uint64_t next_begin = 0;
        for (std::uint64_t c = 0; c < read_count; ++c) {
            const std::uint64_t begin = next_begin;
            const std::uint64_t end = starts[c + 1];
            next_begin = end;
            const std::uint64_t clause_start = write;
            bool dropped_whole = false;
            for (std::uint64_t p = begin; p < end; ++p) {
                const literal_code code = literals[p];
                const std::uint8_t forced = forced_[variable_of(code)];
                if (forced == (is_negative(code) ? forced_false : forced_true)) {
                    dropped_whole = true;
                    break;
                }
                if (forced != not_forced) continue;
                literals[write++] = code;
            }
            if (!close_clause(clause_start, write, dropped_whole, kept, forced_any)) return false;
        }
        clauses_.clause_count = kept;
        return true;
    }

private:
    // Ends the clause whose survivors are literals[clause_start .. write):
    // a kept clause gets the next start, any other rewinds `write` over its
    // survivors.  Returns false on a conflict.
    bool close_clause(std::uint64_t clause_start, std::uint64_t &write, bool dropped_whole,
                      std::uint64_t &kept, bool &forced_any) {
        const clause_fate fate = settle(clause_start, write, dropped_whole);
        if (fate == clause_fate::conflict) return false;
        if (fate == clause_fate::kept) {
            clauses_.starts.data()[++kept] = static_cast<index_t>(write);
        } else {
            forced_any |= fate == clause_fate::forced;
            write = clause_start;
        }
        return true;
    }

    // Decides a clause by its survivors literals[clause_start .. write) and
    // forces the variable of a single survivor.
    clause_fate settle(std::uint64_t clause_start, std::uint64_t write, bool dropped_whole) {
        if (dropped_whole) return clause_fate::dropped;
        const std::uint64_t survivors = write - clause_start;
        if (survivors == 0) return clause_fate::conflict;
        if (survivors == 1) {
            const literal_code code = clauses_.literals.data()[clause_start];
            forced_[variable_of(code)] = is_negative(code) ? forced_false : forced_true;
            return clause_fate::forced;
        }
        return clause_fate::kept;
    }

    working_clauses<index_t> &clauses_;
    std::uint8_t *forced_;
};

}  // namespace simplify_detail

// Simplifies the challenge's clauses into `clauses` (which has room for
// every input literal and clause) and sets `forced` (n bytes, all
// not_forced on entry).  Returns false when the clause set is contradictory.
template <typename index_t>
bool simplify(const zoq_challenge &challenge, working_clauses<index_t> &clauses,
              std::uint8_t *forced) {
    simplify_detail::rounds<index_t> rounds(clauses, forced);
    bool forced_any = false;
    if (!rounds.first_round(challenge, forced_any)) return false;
    while (forced_any) {
        forced_any = false;
        if (!rounds.later_round(forced_any)) return false;
    }
    return true;
}

}  // namespace zoq_algorithms::satisfiability::walk
