/*
 * Turns the recorded runs of a results set into competition scores and into paired tests between
 * pools of configurations. For scoring, the runs of a pool are gathered through pointers, reduced
 * to counts, a median and PAR values, and then ranked. For pool comparison, each instance is first
 * reduced to one median, and two pools are tested only where they cover the same instances.
 * P-values are Holm-adjusted after the pairs have been collected, because the adjustment depends
 * on how many there are.
 */
#include "report/competition_scores.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace zoq_report {
namespace {

// The pointers refer into `set`, so they hold only while the set lives and its run containers stay
// unchanged.
std::vector<const recorded_run *> runs_of(const results_set &set, const instance_pool &pool) {
    std::vector<const recorded_run *> made;
    for (std::size_t index : pool.configurations)
        for (const auto &[run, recorded] : set.configurations[index].runs)
            made.push_back(&recorded);
    return made;
}

// Nearest-rank median over all runs of the length to decide (a model
// found, or the formula proved unsatisfiable: either is the answer);
// infinity where it falls among the undecided runs, absent when a decided
// run's length is unknown or no run is recorded.
std::optional<double> median_of(const std::vector<const recorded_run *> &runs, measure by) {
    if (runs.empty()) return std::nullopt;
    std::vector<double> lengths;
    for (const recorded_run *each : runs) {
        const std::optional<double> length = length_to_decide(*each, by);
        // One decided run of unknown length voids the median, since its place among the sorted
        // lengths cannot be told.
        if (!length) return std::nullopt;
        lengths.push_back(*length);
    }
    // Infinity sorts behind every finite length, so undecided runs take the top ranks. With
    // lengths 3, 5, infinity, infinity the nearest rank for 0.5 is the second, giving 5; with a
    // third infinity it is the third, giving infinity.
    std::sort(lengths.begin(), lengths.end());
    return nearest_rank(lengths, 0.5);
}

// Mean length in which an undecided run is charged `factor` times the cap. With a cap of 100,
// factor 2 and runs of 40, 60 and one undecided, the score is (40 + 60 + 200) / 3 = 100.
std::optional<double> par_score(const std::vector<const recorded_run *> &runs,
                                std::optional<double> cap, measure by, double factor) {
    if (!cap || runs.empty()) return std::nullopt;
    double sum = 0;
    for (const recorded_run *each : runs) {
        if (!decided(*each)) {
            sum += factor * *cap;
            continue;
        }
        const std::optional<double> length = length_of(*each, by);
        // An unknown length gives no score at all, as leaving the run out would change the mean.
        // Undecided runs never get here, so their length need not be known.
        if (!length) return std::nullopt;
        sum += *length;
    }
    return sum / static_cast<double>(runs.size());
}

// The list names the statuses that are not failures, so a status it does not hold is counted as
// one.
bool is_failure(const std::string &status) {
    for (const char *quiet :
         {"ok", "fuel_exhausted", "time_limit", "memory_limit", "unsatisfiable", "killed"})
        if (status == quiet) return false;
    return true;
}

}  // namespace

std::vector<score_line> score_lines(const results_set &set, const std::vector<instance_pool> &pools,
                                    measure by) {
    std::vector<score_line> lines;
    for (std::size_t index = 0; index < pools.size(); ++index) {
        const instance_pool &pool = pools[index];
        const std::vector<const recorded_run *> runs = runs_of(set, pool);
        score_line line;
        // The pool index doubles as the position in `lines` until the final sort; the ranking step
        // relies on that.
        line.pool = index;
        line.runs = runs.size();
        for (const recorded_run *each : runs) {
            line.solved += each->satisfied;
            line.decided += decided(*each);
            if (is_failure(each->status)) ++line.failures[each->status];
        }
        // A proportion needs at least one run, so an empty pool keeps its interval absent.
        if (line.runs) line.solved_interval = wilson_interval(line.solved, line.runs);
        const std::optional<double> median = median_of(runs, by);
        // An infinite median is stored as absent, which lets the ranking put it last and keeps
        // infinity out of the score line.
        if (median && std::isfinite(*median)) line.median = median;
        // The first configuration's cap stands for the whole pool, so a pool must hold at least
        // one configuration.
        line.cap = cap_of(set.configurations[pool.configurations.front()], by);
        line.par2 = par_score(runs, line.cap, by, 2);
        line.par10 = par_score(runs, line.cap, by, 10);
        lines.push_back(line);
    }
    // Sorting a copy leaves `lines` in pool order, so that ranks can be written back by index. If
    // pools 0, 1 and 2 have PAR-2 of 100, none and 80, their ranks become 2, 3 and 1.
    std::vector<score_line> ranked = lines;
    std::sort(ranked.begin(), ranked.end(), [](const score_line &a, const score_line &b) {
        if (a.par2.has_value() != b.par2.has_value()) return a.par2.has_value();
        // The test before this one has settled the case of one side missing, so here both values
        // are present or both absent.
        if (a.par2 && *a.par2 != *b.par2) return *a.par2 < *b.par2;
        if (a.solved != b.solved) return a.solved > b.solved;
        // Without a budget (the default) PAR-2 is absent and the solved
        // counts often tie: the median tells them apart, a censored one last.
        if (a.median.has_value() != b.median.has_value()) return a.median.has_value();
        if (a.median && *a.median != *b.median) return *a.median < *b.median;
        // The pool index breaks the last ties, so the order is total and does not depend on
        // `std::sort` being unstable.
        return a.pool < b.pool;
    });
    for (std::size_t place = 0; place < ranked.size(); ++place)
        lines[ranked[place].pool].rank = place + 1;
    std::sort(lines.begin(), lines.end(),
              [](const score_line &a, const score_line &b) { return a.rank < b.rank; });
    return lines;
}

std::vector<pooled_comparison> compare_pools(const results_set &set,
                                             const std::vector<instance_pool> &pools, measure by) {
    // Per pool: each instance's median.
    std::vector<std::map<std::string, double>> medians(pools.size());
    // A pool drops out of every comparison when one of its instances has no median, or when it has
    // fewer than two instances.
    std::vector<bool> usable(pools.size(), true);
    for (std::size_t index = 0; index < pools.size(); ++index) {
        for (const instance_summary &each : pools[index].instances) {
            const configuration &member = set.configurations[each.configuration];
            std::vector<const recorded_run *> runs;
            for (const auto &[run, recorded] : member.runs) runs.push_back(&recorded);
            const std::optional<double> median = median_of(runs, by);
            // Only an unknown median disables the pool. An infinite one is kept, because a
            // censored instance still says which side did better.
            if (!median)
                usable[index] = false;
            else
                medians[index][instance_key(member)] = *median;
        }
        usable[index] = usable[index] && pools[index].instances.size() > 1;
    }
    std::vector<pooled_comparison> made;
    for (std::size_t a = 0; a < pools.size(); ++a)
        for (std::size_t b = a + 1; b < pools.size(); ++b) {
            // Equal sizes are checked first; if every key of the first pool is then found in the
            // second, the two key sets are the same.
            if (!usable[a] || !usable[b] || medians[a].size() != medians[b].size()) continue;
            pooled_comparison pair;
            pair.first = a;
            pair.second = b;
            // Negative differences favour the first pool. A median of 40 against a censored one
            // gives minus infinity, the largest magnitude the signed ranks can meet.
            std::vector<double> differences;
            bool same_instances = true;
            for (const auto &[key, first] : medians[a]) {
                const auto other = medians[b].find(key);
                if (other == medians[b].end()) {
                    same_instances = false;
                    break;
                }
                const double second = other->second;
                pair.only_first += std::isfinite(first) && !std::isfinite(second);
                pair.only_second += !std::isfinite(first) && std::isfinite(second);
                // Both censored: a tie (inf - inf is NaN, dropped as zero).
                differences.push_back(first - second);
            }
            // Counts gathered before a missing key was met go away with the discarded pair.
            if (!same_instances) continue;
            pair.instances = differences.size();
            pair.wilcoxon = wilcoxon_signed_rank(differences);
            made.push_back(pair);
        }
    std::vector<double> p_values;
    for (const pooled_comparison &pair : made) p_values.push_back(pair.wilcoxon.p_value);
    // Only pairs that were really tested count towards the adjustment. Two p-values of 0.01 and
    // 0.04 become 0.02 and 0.04.
    const std::vector<double> adjusted = zoq_report::holm_adjusted(p_values);
    for (std::size_t i = 0; i < made.size(); ++i) made[i].adjusted_p = adjusted[i];
    return made;
}

// Each of the three tests is adjusted as a family of its own, over the number of pairs and not
// three times that number.
std::vector<adjusted_comparison> holm_adjusted(const std::vector<comparison> &pairs) {
    std::vector<double> mcnemar, log_rank, sign;
    for (const comparison &pair : pairs) {
        mcnemar.push_back(pair.p_value);
        // A pair without a log-rank test (nothing solved) takes part as 1.
        log_rank.push_back(pair.log_rank ? pair.log_rank->p_value : 1);
        sign.push_back(pair.sign_p_value);
    }
    const std::vector<double> a = holm_adjusted(mcnemar), b = holm_adjusted(log_rank),
                              c = holm_adjusted(sign);
    std::vector<adjusted_comparison> made;
    // The adjusted values come back in input order, so index i is the same pair in all three
    // lists.
    for (std::size_t i = 0; i < pairs.size(); ++i) made.push_back({a[i], b[i], c[i]});
    return made;
}

}  // namespace zoq_report
