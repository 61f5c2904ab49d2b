#include "satisfiability/sat_probsat/survey_decimation.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

#include "check.h"

namespace zoq_algorithms::satisfiability::sat_probsat {

namespace {

// Literal codes as the walk state has them: 2v for variable v (0-based)
// positive, 2v + 1 negated.
constexpr std::uint32_t code_of(std::int32_t literal) noexcept {
    const auto magnitude =
        static_cast<std::uint32_t>(literal < 0 ? -static_cast<std::int64_t>(literal) : literal);
    return 2 * (magnitude - 1) + (literal < 0 ? 1u : 0u);
}

constexpr std::uint32_t no_index = std::numeric_limits<std::uint32_t>::max();

// A variable's bias and its index, ordered by the bias's size (largest
// first), then by the index, so that the chosen set is the same whatever
// order the selection visits them in.
struct ranked_variable {
    double strength;
    std::uint32_t variable;
    std::uint8_t value;
};

// A uniform draw in [0, 1): the top 53 bits of one 64-bit draw.
double unit_draw(zoq::rng::chacha12_rng::draw_cursor &draws) {
    return static_cast<double>(draws.next_u64() >> 11) * 0x1.0p-53;
}

bool stronger(const ranked_variable &a, const ranked_variable &b) noexcept {
    if (a.strength != b.strength) return a.strength > b.strength;
    return a.variable < b.variable;
}

// A live clause as a round's sweeps read it: where its edges start and how
// many of them are free.  Fixed for the round: propagation runs between
// rounds only.
struct live_clause {
    std::uint32_t start;
    std::uint32_t open;
};

// The formula as decimation sees it: each clause's distinct literals (its
// edges), the edges of each literal code, and per edge its survey.
class survey_state {
public:
    // Returns false (leaving the state unusable) for inputs outside what
    // decimation takes.
    bool build(const zoq_challenge &challenge) {
        if (challenge.num_variables == 0 || challenge.num_variables >= std::uint64_t{1} << 31 ||
            challenge.clauses.length >= no_index)
            return false;
        n_ = challenge.num_variables;
        m_ = challenge.clauses.length;
        const auto *input = static_cast<const zoq_list *>(challenge.clauses.data);
        std::uint64_t literal_count = 0;
        for (std::uint64_t c = 0; c < m_; ++c) {
            literal_count += input[c].length;
            const auto *literals = static_cast<const std::int32_t *>(input[c].data);
            for (std::uint64_t k = 0; k < input[c].length; ++k) {
                const std::int64_t literal = literals[k];
                if (literal == 0 || literal > static_cast<std::int64_t>(n_) ||
                    -literal > static_cast<std::int64_t>(n_))
                    return false;
            }
        }
        if (literal_count >= no_index) return false;

        // Distinct literals of each clause; a clause with a variable of both
        // signs is satisfied by every assignment and is left out.
        clause_starts_ = zoq::vec<std::uint32_t>::filled(m_ + 1, 0);
        edge_codes_ = zoq::vec<std::uint32_t>::with_capacity(literal_count);
        zoq::vec<std::uint32_t> seen_in = zoq::vec<std::uint32_t>::filled(2 * n_, no_index);
        live_ = zoq::vec<std::uint8_t>::filled(m_, 0);
        std::uint32_t *seen = seen_in.data();
        for (std::uint64_t c = 0; c < m_; ++c) {
            clause_starts_[c] = static_cast<std::uint32_t>(edge_codes_.size());
            const auto *literals = static_cast<const std::int32_t *>(input[c].data);
            bool tautology = false;
            for (std::uint64_t k = 0; k < input[c].length; ++k) {
                const std::uint32_t code = code_of(literals[k]);
                if (seen[code ^ 1] == c) tautology = true;
                if (seen[code] == c) continue;
                seen[code] = static_cast<std::uint32_t>(c);
                edge_codes_.push(code);
            }
            if (tautology) {
                // Its edges stay, unused: a dead clause is never read again.
                continue;
            }
            live_[c] = 1;
        }
        clause_starts_[m_] = static_cast<std::uint32_t>(edge_codes_.size());
        const std::uint64_t edges = edge_codes_.size();

        // The edges of each literal code, as one flat array.
        code_starts_ = zoq::vec<std::uint32_t>::filled(2 * n_ + 1, 0);
        edge_clauses_ = zoq::vec<std::uint32_t>::filled(edges, 0);
        std::uint32_t *code_starts = code_starts_.data();
        for (std::uint64_t c = 0; c < m_; ++c)
            for (std::uint32_t e = clause_starts_[c]; e < clause_starts_[c + 1]; ++e) {
                edge_clauses_[e] = static_cast<std::uint32_t>(c);
                ++code_starts[edge_codes_[e] + 1];
            }
        for (std::uint64_t code = 0; code < 2 * n_; ++code)
            code_starts[code + 1] += code_starts[code];
        code_edges_ = zoq::vec<std::uint32_t>::filled(edges, 0);
        zoq::vec<std::uint32_t> fill = zoq::vec<std::uint32_t>::filled(2 * n_, 0);
        for (std::uint32_t e = 0; e < edges; ++e) {
            const std::uint32_t code = edge_codes_[e];
            code_edges_[code_starts[code] + fill[code]++] = e;
        }

        values_ = zoq::vec<std::uint8_t>::filled(n_, free_value);
        open_ = zoq::vec<std::uint32_t>::filled(m_, 0);
        for (std::uint64_t c = 0; c < m_; ++c) open_[c] = clause_starts_[c + 1] - clause_starts_[c];
        unforced_ = zoq::vec<double>::filled(edges, 1.0);
        products_ = zoq::vec<double>::filled(2 * n_, 1.0);
        queue_ = zoq::vec<std::uint32_t>::with_capacity(m_ + n_);
        live_clauses_ = zoq::vec<live_clause>::with_capacity(m_);
        std::uint64_t longest = 0;
        for (std::uint64_t c = 0; c < m_; ++c)
            longest = std::max<std::uint64_t>(longest, clause_starts_[c + 1] - clause_starts_[c]);
        scratch_ = zoq::vec<double>::filled(3 * (longest + 1), 0.0);
        return true;
    }

    // Empty clauses and the input's unit clauses, before any survey.
    bool propagate_input_units() {
        for (std::uint64_t c = 0; c < m_; ++c) {
            if (!live_[c]) continue;
            if (open_[c] == 0) return false;
            if (open_[c] == 1) queue_.push(edge_codes_[clause_starts_[c]]);
        }
        return propagate();
    }

    void draw_surveys(zoq::rng::chacha12_rng &rng) {
#pragma clang fp contract(off)
        zoq::rng::chacha12_rng::draw_cursor draws(rng);
        double *unforced = unforced_.data();
        for (std::uint64_t e = 0; e < unforced_.size(); ++e)
            unforced[e] = 1.0 - unit_draw(draws) * survey_ceiling;
    }

    // Iterates the surveys of the live clauses until they settle; false when
    // they do not within `sweeps` sweeps.
    bool settle(const decimation_settings &settings, std::uint64_t &sweeps_done) {
        collect_live_clauses();
        multiply_products();
        for (std::uint32_t sweep = 0; sweep < settings.sweeps_per_round; ++sweep) {
            ++sweeps_done;
            if (sweep_once() <= settings.tolerance) return true;
        }
        return false;
    }

    // The largest survey of a live clause's free literal.
    double largest_survey() const {
#pragma clang fp contract(off)
        const live_clause *live_clauses = live_clauses_.data();
        const double *unforced = unforced_.data();
        double smallest = 1.0;
        for (std::uint64_t i = 0; i < live_clauses_.size(); ++i) {
            const live_clause clause = live_clauses[i];
            for (std::uint32_t e = clause.start; e < clause.start + clause.open; ++e)
                smallest = __builtin_fmin(smallest, unforced[e]);
        }
        return 1.0 - smallest;
    }

    // Fixes the share `fraction` (at least one) of the free variables of
    // live clauses with the strongest biases, and propagates.  False on a
    // contradiction.
    bool fix_strongest(double fraction, double rank_noise, zoq::vec<ranked_variable> &ranked,
                       zoq::rng::chacha12_rng &rng) {
#pragma clang fp contract(off)
        ranked.clear();
        zoq::rng::chacha12_rng::draw_cursor draws(rng);
        const std::uint8_t *values = values_.data();
        const double *products = products_.data();
        for (std::uint64_t v = 0; v < n_; ++v) {
            if (values[v] != free_value) continue;
            const std::uint32_t positive = 2 * static_cast<std::uint32_t>(v);
            if (!occurs_live(positive) && !occurs_live(positive + 1)) continue;
            // Products over the live clauses of each sign: the chance that
            // none of them forces the variable.
            const double unforced_true = products[positive];
            const double unforced_false = products[positive + 1];
            const double towards_true = (1.0 - unforced_true) * unforced_false;
            const double towards_false = (1.0 - unforced_false) * unforced_true;
            const double total = towards_true + towards_false + unforced_true * unforced_false;
            const double bias = total > 0.0 ? (towards_true - towards_false) / total : 0.0;
            double strength = __builtin_fabs(bias);
            if (rank_noise > 0.0) strength *= 1.0 + rank_noise * unit_draw(draws);
            ranked.push({strength, static_cast<std::uint32_t>(v),
                         static_cast<std::uint8_t>(bias > 0.0 ? 1 : 0)});
        }
        if (ranked.size() == 0) return true;
        auto count = static_cast<std::uint64_t>(fraction * static_cast<double>(ranked.size()));
        count = std::clamp<std::uint64_t>(count, 1, ranked.size());
        ranked_variable *first = ranked.data();
        std::nth_element(first, first + (count - 1), first + ranked.size(), stronger);
        for (std::uint64_t i = 0; i < count; ++i)
            queue_.push(2 * first[i].variable + (first[i].value ? 0u : 1u));
        return propagate();
    }

    zoq::vec<std::uint8_t> take_values() { return std::move(values_); }

private:
    // A survey is kept below 1 by this much, so that no factor (1 - survey)
    // is 0 and every product can have one factor divided out again.
    static constexpr double survey_ceiling = 1.0 - 0x1.0p-40;
    // No product falls below this, so that a literal's message always has a
    // positive denominator.  A product reaches it only over some 25 factors
    // at their floor: never on formulas of the field, where it changes
    // nothing, but possible on a literal of many occurrences.
    static constexpr double product_floor = 0x1.0p-1000;

    bool occurs_live(std::uint32_t code) const noexcept {
        const std::uint32_t *code_starts = code_starts_.data();
        const std::uint32_t *code_edges = code_edges_.data();
        const std::uint32_t *edge_clauses = edge_clauses_.data();
        const std::uint8_t *live = live_.data();
        for (std::uint32_t i = code_starts[code]; i < code_starts[code + 1]; ++i)
            if (live[edge_clauses[code_edges[i]]]) return true;
        return false;
    }

    void collect_live_clauses() {
        live_clauses_.clear();
        const std::uint8_t *live = live_.data();
        const std::uint32_t *starts = clause_starts_.data();
        const std::uint32_t *open = open_.data();
        for (std::uint64_t c = 0; c < m_; ++c)
            if (live[c]) live_clauses_.push({starts[c], open[c]});
    }

    // Per literal code, the product of (1 - survey) over the live clauses
    // in which it is free.
    void multiply_products() {
#pragma clang fp contract(off)
        double *products = products_.data();
        for (std::uint64_t code = 0; code < 2 * n_; ++code) products[code] = 1.0;
        const live_clause *live_clauses = live_clauses_.data();
        const std::uint32_t *codes = edge_codes_.data();
        const double *unforced = unforced_.data();
        for (std::uint64_t i = 0; i < live_clauses_.size(); ++i) {
            const live_clause clause = live_clauses[i];
            for (std::uint32_t e = clause.start; e < clause.start + clause.open; ++e)
                products[codes[e]] =
                    __builtin_fmax(products[codes[e]] * unforced[e], product_floor);
        }
    }

    // What a clause reads of one of its free literals: the product of its
    // code's other factors (this edge's taken out), and the chance that the
    // other clauses force its variable against this clause, the message the
    // clause multiplies over its other literals.
    struct literal_message {
        double others;
        double against;
    };

    [[gnu::always_inline]] static literal_message message_of(const double *products,
                                                             double unforced,
                                                             std::uint32_t code) noexcept {
#pragma clang fp contract(off)
        const double same = products[code] / unforced;
        const double opposite = products[code ^ 1];
        const double against = (1.0 - opposite) * same;
        // against + (1 - same) opposite + same opposite: every case but the
        // one in which the literal is forced towards this clause.  At least
        // `opposite`, which is at least the product floor.
        const double total = against + opposite;
        return {same, against / total};
    }

    // The edge whose factor is `*unforced` (`old` before this sweep) takes
    // survey `updated`, and its code's product the new factor beside
    // `others`.  Returns how far the factor, and so the survey, moved.
    [[gnu::always_inline]] static double exchange(double *unforced, double old, double *products,
                                                  std::uint32_t code, double others,
                                                  double updated) noexcept {
#pragma clang fp contract(off)
        const double factor = 1.0 - __builtin_fmin(updated, survey_ceiling);
        *unforced = factor;
        products[code] = __builtin_fmax(others * factor, product_floor);
        return __builtin_fabs(factor - old);
    }

    // One pass over the live clauses, each clause's surveys computed from
    // the others' current ones; returns the largest change.  Clauses of two
    // and three free literals, nearly all of them, are written out.
    double sweep_once() {
#pragma clang fp contract(off)
        double *unforced = unforced_.data();
        double *products = products_.data();
        const live_clause *live_clauses = live_clauses_.data();
        const std::uint32_t *codes = edge_codes_.data();
        const std::uint64_t room = scratch_.size() / 3;
        double *chances = scratch_.data();
        double *others = chances + room;
        double *before = others + room;
        double largest_change = 0.0;
        for (std::uint64_t i = 0; i < live_clauses_.size(); ++i) {
            const live_clause clause = live_clauses[i];
            const std::uint32_t k = clause.open;
            ZOQ_ASSERT(k >= 2);
            // The clause's codes and factors, read through one base each.
            const std::uint32_t *code = codes + clause.start;
            double *factor = unforced + clause.start;
            // A clause's literals are distinct and of distinct variables, so
            // no exchange changes a product that another literal of the
            // clause read.
            if (k == 3) {
                const std::uint32_t c0 = code[0], c1 = code[1], c2 = code[2];
                const double f0 = factor[0], f1 = factor[1], f2 = factor[2];
                const literal_message m0 = message_of(products, f0, c0);
                const literal_message m1 = message_of(products, f1, c1);
                const literal_message m2 = message_of(products, f2, c2);
                const double d0 =
                    exchange(factor, f0, products, c0, m0.others, m1.against * m2.against);
                const double d1 =
                    exchange(factor + 1, f1, products, c1, m1.others, m0.against * m2.against);
                const double d2 =
                    exchange(factor + 2, f2, products, c2, m2.others, m0.against * m1.against);
                largest_change =
                    __builtin_fmax(largest_change, __builtin_fmax(d0, __builtin_fmax(d1, d2)));
                continue;
            }
            if (k == 2) {
                const std::uint32_t c0 = code[0], c1 = code[1];
                const double f0 = factor[0], f1 = factor[1];
                const literal_message m0 = message_of(products, f0, c0);
                const literal_message m1 = message_of(products, f1, c1);
                const double d0 = exchange(factor, f0, products, c0, m0.others, m1.against);
                const double d1 = exchange(factor + 1, f1, products, c1, m1.others, m0.against);
                largest_change = __builtin_fmax(largest_change, __builtin_fmax(d0, d1));
                continue;
            }
            // Each edge's new survey is the product of the others' chances.
            double left = 1.0;
            for (std::uint32_t j = 0; j < k; ++j) {
                const literal_message m = message_of(products, factor[j], code[j]);
                chances[j] = m.against;
                others[j] = m.others;
                before[j] = left;
                left *= m.against;
            }
            double right = 1.0;
            for (std::uint32_t j = k; j-- > 0;) {
                const double updated = before[j] * right;
                right *= chances[j];
                largest_change = __builtin_fmax(
                    largest_change,
                    exchange(factor + j, factor[j], products, code[j], others[j], updated));
            }
        }
        return largest_change;
    }

    // Unit propagation of the queued literals: each is made true, the
    // clauses it satisfies die, the others lose a literal; a clause left
    // with one queues it, a clause left with none is a contradiction.
    //
    // A clause keeps its free literals first: the literal made false
    // changes places with the clause's last free one, so that a sweep reads
    // only free literals, and the moved literal's entry in its code's edge
    // list follows it.
    bool propagate() {
        std::uint32_t *codes = edge_codes_.data();
        double *unforced = unforced_.data();
        std::uint32_t *code_edges = code_edges_.data();
        const std::uint32_t *code_starts = code_starts_.data();
        const std::uint32_t *edge_clauses = edge_clauses_.data();
        const std::uint32_t *starts = clause_starts_.data();
        std::uint32_t *open = open_.data();
        std::uint8_t *live = live_.data();
        std::uint8_t *values = values_.data();
        for (std::uint64_t next = 0; next < queue_.size(); ++next) {
            const std::uint32_t code = queue_[next];
            const std::uint32_t variable = code >> 1;
            const std::uint8_t value = (code & 1) ? 0 : 1;
            if (values[variable] == value) continue;
            if (values[variable] != free_value) return false;
            values[variable] = value;
            for (std::uint32_t i = code_starts[code]; i < code_starts[code + 1]; ++i)
                live[edge_clauses[code_edges[i]]] = 0;
            const std::uint32_t falsified = code ^ 1;
            for (std::uint32_t i = code_starts[falsified]; i < code_starts[falsified + 1]; ++i) {
                const std::uint32_t e = code_edges[i];
                const std::uint32_t c = edge_clauses[e];
                if (!live[c]) continue;
                const std::uint32_t last = starts[c] + open[c] - 1;
                if (e != last) {
                    const std::uint32_t moved = codes[last];
                    for (std::uint32_t j = code_starts[moved];; ++j) {
                        ZOQ_ASSERT(j < code_starts[moved + 1]);
                        if (code_edges[j] == last) {
                            code_edges[j] = e;
                            break;
                        }
                    }
                    codes[last] = falsified;
                    codes[e] = moved;
                    std::swap(unforced[e], unforced[last]);
                    code_edges[i] = last;
                }
                if (--open[c] == 0) return false;
                if (open[c] == 1) queue_.push(codes[starts[c]]);
            }
        }
        queue_.clear();
        return true;
    }

    std::uint64_t n_ = 0;  // variables
    std::uint64_t m_ = 0;  // input clauses
    // Clause c's edges are [clause_starts_[c], clause_starts_[c + 1]), its
    // open_[c] free ones first; per edge its literal code, its clause and
    // 1 - its survey (the chance that the clause does not force the
    // literal's variable), kept in place of the survey since that factor is
    // what every reader takes.
    zoq::vec<std::uint32_t> clause_starts_;
    zoq::vec<std::uint32_t> edge_codes_;
    zoq::vec<std::uint32_t> edge_clauses_;
    zoq::vec<double> unforced_;
    zoq::vec<std::uint32_t> open_;
    // The edges of literal code k are code_edges_[code_starts_[k],
    // code_starts_[k + 1]); per code the product of (1 - survey) over them.
    zoq::vec<std::uint32_t> code_starts_;
    zoq::vec<std::uint32_t> code_edges_;
    zoq::vec<double> products_;
    // Per variable 0, 1 or free_value; per clause whether it is live: none
    // of its literals is true yet (a tautology starts dead).
    zoq::vec<std::uint8_t> values_;
    zoq::vec<std::uint8_t> live_;
    // Literals to make true; the live clauses of the round; room for one
    // long clause's messages.
    zoq::vec<std::uint32_t> queue_;
    zoq::vec<live_clause> live_clauses_;
    zoq::vec<double> scratch_;
};

}  // namespace

decimation_outcome decimate(const zoq_challenge &challenge, const decimation_settings &settings,
                            zoq::rng::chacha12_rng &rng) {
    decimation_outcome outcome;
    survey_state state;
    if (!state.build(challenge)) return outcome;
    if (!state.propagate_input_units()) {
        outcome.end = decimation_end::contradiction;
        return outcome;
    }
    state.draw_surveys(rng);
    zoq::vec<ranked_variable> ranked =
        zoq::vec<ranked_variable>::with_capacity(challenge.num_variables);
    for (;;) {
        if (!state.settle(settings, outcome.sweeps)) {
            outcome.end = decimation_end::unsettled;
            break;
        }
        if (state.largest_survey() < settings.trivial_survey) {
            outcome.end = decimation_end::trivial;
            break;
        }
        ++outcome.rounds;
        if (!state.fix_strongest(settings.fraction, settings.rank_noise, ranked, rng)) {
            outcome.end = decimation_end::contradiction;
            break;
        }
    }
    outcome.values = state.take_values();
    return outcome;
}

remainder_formula remainder_of(const zoq_challenge &challenge,
                               const zoq::vec<std::uint8_t> &values) {
    remainder_formula remainder;
    const std::uint64_t n = challenge.num_variables;
    zoq::vec<std::uint32_t> renamed = zoq::vec<std::uint32_t>::filled(n, no_index);
    remainder.original_of = zoq::vec<std::uint32_t>::with_capacity(n);
    const auto *input = static_cast<const zoq_list *>(challenge.clauses.data);
    for (std::uint64_t c = 0; c < challenge.clauses.length; ++c) {
        const auto *literals = static_cast<const std::int32_t *>(input[c].data);
        const std::uint64_t length = input[c].length;
        bool satisfied = false;
        std::uint64_t free_literals = 0;
        for (std::uint64_t k = 0; k < length && !satisfied; ++k) {
            const std::uint32_t code = code_of(literals[k]);
            const std::uint8_t value = values[code >> 1];
            if (value == free_value)
                ++free_literals;
            else
                satisfied = value == ((code & 1) ? 0 : 1);
        }
        if (satisfied) continue;
        // Repeated literals, and a literal beside its negation, are kept as
        // the input has them: the walk's set-up merges the one and drops the
        // clause of the other, as it does for any input.
        zoq::vec<std::int32_t> clause = zoq::vec<std::int32_t>::with_capacity(free_literals);
        for (std::uint64_t k = 0; k < length; ++k) {
            const std::uint32_t code = code_of(literals[k]);
            const std::uint32_t variable = code >> 1;
            if (values[variable] != free_value) continue;
            if (renamed[variable] == no_index) {
                renamed[variable] = static_cast<std::uint32_t>(remainder.original_of.size());
                remainder.original_of.push(variable);
            }
            const auto name = static_cast<std::int32_t>(renamed[variable] + 1);
            clause.push((code & 1) ? -name : name);
        }
        remainder.clauses.push(std::move(clause));
    }
    return remainder;
}

}  // namespace zoq_algorithms::satisfiability::sat_probsat
