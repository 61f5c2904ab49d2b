/*
 * Boils recorded runs down to figures, first for each configuration and then for each pool of
 * configurations that differ in the instance file alone. summarize_runs does the counting for
 * both: pool_instances hands it the joined runs of a pool, because a median or an interval cannot
 * be put together from the members' own. The summaries given to pool_instances must come from the
 * same set in the same order, since they are looked up by configuration index.
 */
#include "report/configuration_summary.h"

#include <algorithm>
#include <filesystem>

#include "evaluation/natural_order.h"
#include "report/configuration_labels.h"

namespace zoq_report {
namespace {

bool is_track(const configuration &each) { return each.num_variables.has_value(); }

// Fuel that is absent, null or not an integer gives no budget, which leaves exhausted runs without
// a known fuel in summarize_runs.
std::optional<std::int64_t> fuel_budget(const configuration &each) {
    const nlohmann::json value = each.identity.value("fuel", nlohmann::json());
    if (value.is_number_integer()) return value.get<std::int64_t>();
    return std::nullopt;
}

// The pointers lead into the configuration's own runs, so they hold as long as the results set
// stays alive and unchanged.
std::vector<const recorded_run *> runs_of(const configuration &each) {
    std::vector<const recorded_run *> made;
    for (const auto &[run, recorded] : each.runs) made.push_back(&recorded);
    return made;
}

// What the pooled configurations share: all but the instance file (a
// range's values stay apart: they are other tracks).
std::string pool_key(const configuration &each) {
    nlohmann::json rest = each.identity;
    rest.erase("instance_hash");
    // The compact dump escapes line breaks inside strings, so the newline cannot be mistaken for
    // part of the identity.
    return rest.dump() + (is_track(each) ? "\n" + each.instance : std::string());
}

}  // namespace

run_summary summarize_runs(const std::vector<const recorded_run *> &runs,
                           std::optional<std::int64_t> budget) {
    run_summary summary;
    summary.fuel_budget = budget;
    summary.recorded = runs.size();
    run_length_sample<std::int64_t> fuel;
    run_length_sample<double> seconds;
    // The totals start at zero, not absent, because the loop adds through the optional.
    fuel.total = 0;
    seconds.total = 0;
    for (const recorded_run *each : runs) {
        ++summary.statuses[each->status];
        if (each->max_memory_usage)
            summary.peak_memory =
                std::max(summary.peak_memory.value_or(0), *each->max_memory_usage);
        // A run out of fuel used all of it, though the host could not read
        // the counter back.
        std::optional<std::int64_t> used = each->fuel_used;
        if (!used && each->status == "fuel_exhausted") used = budget;
        if (used) summary.fuel_reached = std::max(summary.fuel_reached.value_or(*used), *used);
        summary.solved += each->satisfied;
        *seconds.total += each->seconds;
        if (each->satisfied) {
            seconds.solved.push_back(each->seconds);
            summary.solved_seconds.push_back(each->seconds);
        } else
            ++seconds.unsolved;
        // One run of unknown fuel makes the total absent for good, as a partial sum would be too
        // low: after 300, unknown and 200 there is no total, not 500.
        if (fuel.total) {
            if (used)
                *fuel.total += static_cast<double>(*used);
            else
                fuel.total.reset();
        }
        // A solved run whose fuel is unknown has no place among the others.
        if (each->satisfied && each->fuel_used)
            fuel.solved.push_back(*each->fuel_used);
        else if (!each->satisfied)
            ++fuel.unsolved;
    }
    if (summary.recorded) {
        summary.solved_fraction =
            static_cast<double>(summary.solved) / static_cast<double>(summary.recorded);
        summary.solved_interval = wilson_interval(summary.solved, summary.recorded);
    }
    // The figures for the plot are copied here because the sample is moved away a few lines below.
    summary.solved_fuel = fuel.solved;
    std::sort(summary.solved_fuel.begin(), summary.solved_fuel.end());
    // Solved runs of unknown fuel are in neither term: with five runs, three solved and one of
    // those unknown, this is 2 + 2 = 4.
    summary.fuel_runs = fuel.solved.size() + fuel.unsolved;
    std::sort(summary.solved_seconds.begin(), summary.solved_seconds.end());
    for (const recorded_run *each : runs)
        summary.seconds_reached = std::max(summary.seconds_reached, each->seconds);
    summary.fuel = run_length_statistics_of(std::move(fuel));
    summary.seconds = run_length_statistics_of(std::move(seconds));
    return summary;
}

std::vector<configuration_summary> summarize(const results_set &set) {
    const std::vector<std::vector<label_part>> parts = label_parts(set);
    std::vector<configuration_summary> summaries;
    for (std::size_t index = 0; index < set.configurations.size(); ++index) {
        const configuration &each = set.configurations[index];
        configuration_summary summary;
        // The cast assigns the base part alone; the label, its parts and the missing count are
        // filled in next.
        static_cast<run_summary &>(summary) = summarize_runs(runs_of(each), fuel_budget(each));
        summary.label = label_text(parts[index], true, each.name);
        summary.label_parts = parts[index];
        summary.missing = each.planned - summary.recorded;
        summaries.push_back(std::move(summary));
    }
    return summaries;
}

std::vector<instance_pool> pool_instances(const results_set &set,
                                          const std::vector<configuration_summary> &summaries) {
    std::vector<instance_pool> pools;
    std::map<std::string, std::size_t> by_key;
    for (std::size_t index = 0; index < set.configurations.size(); ++index) {
        // emplace stores the next pool's index if the key is new and otherwise finds the old one.
        // Keys A, B, A give the pools {0, 2} and {1}, so pools stand in order of first appearance
        // and their members ascend.
        const auto [found, fresh] =
            by_key.emplace(pool_key(set.configurations[index]), pools.size());
        if (fresh) pools.emplace_back();
        pools[found->second].configurations.push_back(index);
    }
    for (instance_pool &pool : pools) {
        std::vector<const recorded_run *> all;
        for (std::size_t index : pool.configurations) {
            const configuration &each = set.configurations[index];
            const std::vector<const recorded_run *> runs = runs_of(each);
            all.insert(all.end(), runs.begin(), runs.end());
            pool.instances.push_back(
                {each.instance, index, static_cast<const run_summary &>(summaries[index])});
        }
        // The configuration index breaks ties between equal names, which keeps the order the same
        // from run to run.
        std::sort(pool.instances.begin(), pool.instances.end(),
                  [](const instance_summary &a, const instance_summary &b) {
                      if (zoq_evaluation::natural_less(a.instance, b.instance)) return true;
                      if (zoq_evaluation::natural_less(b.instance, a.instance)) return false;
                      return a.configuration < b.configuration;
                  });
        const configuration &first = set.configurations[pool.configurations.front()];
        // The first member's budget serves for the whole pool, since the pool key contains the
        // fuel setting.
        pool.pooled = summarize_runs(all, fuel_budget(first));
        const configuration_summary &summary = summaries[pool.configurations.front()];
        pool.configuration_label = label_text(summary.label_parts, false, first.name);
        // A pool of one keeps its configuration's full label; a larger one names the number of
        // instances in place of a single file.
        pool.label = pool.instances.size() == 1
                         ? summary.label
                         : std::to_string(pool.instances.size()) + " instances, " +
                               label_text(summary.label_parts, false, first.name);
    }
    return pools;
}

}  // namespace zoq_report
