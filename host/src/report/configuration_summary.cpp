#include "report/configuration_summary.h"

#include <algorithm>
#include <filesystem>

#include "evaluation/content_hash.h"

namespace zoq_report {
namespace {

// The fields two configurations may differ in and still be compared.
constexpr const char *compared_fields[] = {"plugin_hash", "hyperparameters_hash"};

// Short names of the identity's fields, for labels.
std::string field_text(const configuration &each, const std::string &key) {
    const nlohmann::json &value =
        each.identity.contains(key) ? each.identity[key] : nlohmann::json();
    if (key == "plugin_hash")
        return "plugin " + std::filesystem::path(each.plugin).filename().string() + " " +
               zoq_evaluation::hash_excerpt(value.get<std::string>());
    if (key == "hyperparameters_hash")
        return value.is_string()
                   ? "hyperparameters " + zoq_evaluation::hash_excerpt(value.get<std::string>())
                   : "no hyperparameters";
    if (key == "seed") return "seed " + value.get<std::string>().substr(0, 8) + "...";
    return key + " " + (value.is_string() ? value.get<std::string>() : value.dump());
}

std::string instance_text(const configuration &each) {
    if (each.identity.contains("track") && each.identity["track"].is_string()) return each.instance;
    return std::filesystem::path(each.instance).filename().string();
}

// The instance, then every field whose value is not the same in all
// configurations of the report.
std::vector<std::string> labels(const results_set &set) {
    std::vector<std::string> keys;
    for (const char *key : {"plugin_hash", "hyperparameters_hash", "seed", "fuel", "memory_limit",
                            "time_limit", "seed_derivation"}) {
        for (const configuration &each : set.configurations)
            if (each.identity.value(key, nlohmann::json()) !=
                set.configurations.front().identity.value(key, nlohmann::json())) {
                keys.push_back(key);
                break;
            }
    }
    std::vector<std::string> made;
    for (const configuration &each : set.configurations) {
        std::string label = instance_text(each);
        for (const std::string &key : keys) label += ", " + field_text(each, key);
        made.push_back(label);
    }
    return made;
}

template <typename Number>
std::vector<Number> sorted(std::vector<Number> values) {
    std::sort(values.begin(), values.end());
    return values;
}

}  // namespace

std::vector<configuration_summary> summarize(const results_set &set) {
    const std::vector<std::string> made_labels = labels(set);
    std::vector<configuration_summary> summaries;
    for (std::size_t index = 0; index < set.configurations.size(); ++index) {
        const configuration &each = set.configurations[index];
        configuration_summary summary;
        summary.label = made_labels[index];
        summary.recorded = each.runs.size();
        summary.missing = each.planned - summary.recorded;
        std::vector<double> seconds;
        for (const auto &[run, recorded] : each.runs) {
            ++summary.statuses[recorded.status];
            seconds.push_back(recorded.seconds);
            if (recorded.max_memory_usage)
                summary.peak_memory =
                    std::max(summary.peak_memory.value_or(0), *recorded.max_memory_usage);
            if (!recorded.satisfied) continue;
            ++summary.solved;
            if (recorded.fuel_used) summary.solved_fuel.push_back(*recorded.fuel_used);
        }
        summary.solved_fraction = summary.recorded ? static_cast<double>(summary.solved) /
                                                         static_cast<double>(summary.recorded)
                                                   : 0;
        summary.solved_interval = wilson_interval(summary.solved, summary.recorded);
        summary.solved_fuel = sorted(summary.solved_fuel);
        if (!summary.solved_fuel.empty())
            summary.fuel_of_solved =
                quantiles{summary.solved_fuel.front(), nearest_rank(summary.solved_fuel, 0.5),
                          nearest_rank(summary.solved_fuel, 0.9), summary.solved_fuel.back()};
        if (!seconds.empty()) {
            seconds = sorted(seconds);
            summary.seconds_median = nearest_rank(seconds, 0.5);
            summary.seconds_max = seconds.back();
        }
        summaries.push_back(std::move(summary));
    }
    return summaries;
}

std::vector<comparison> compare(const results_set &set) {
    std::vector<comparison> made;
    for (std::size_t a = 0; a < set.configurations.size(); ++a) {
        for (std::size_t b = a + 1; b < set.configurations.size(); ++b) {
            const configuration &first = set.configurations[a];
            const configuration &second = set.configurations[b];
            // Values of one range share the identity: pair equal tracks only.
            // Files are told apart by their hash, which the identity holds.
            if (first.swept_key && first.instance != second.instance) continue;
            nlohmann::json first_rest = first.identity, second_rest = second.identity;
            comparison pair;
            pair.first = a;
            pair.second = b;
            for (const char *key : compared_fields) {
                if (first_rest.value(key, nlohmann::json()) !=
                    second_rest.value(key, nlohmann::json()))
                    pair.differ_in.push_back(key == std::string("plugin_hash") ? "plug-in"
                                                                               : "hyperparameters");
                first_rest.erase(key);
                second_rest.erase(key);
            }
            if (pair.differ_in.empty() || first_rest != second_rest) continue;
            std::uint64_t first_solved = 0, second_solved = 0;
            for (const auto &[run, outcome] : first.runs) {
                const auto other = second.runs.find(run);
                if (other == second.runs.end()) continue;
                ++pair.paired;
                first_solved += outcome.satisfied;
                second_solved += other->second.satisfied;
                pair.only_first += outcome.satisfied && !other->second.satisfied;
                pair.only_second += !outcome.satisfied && other->second.satisfied;
            }
            if (pair.paired) {
                pair.first_fraction =
                    static_cast<double>(first_solved) / static_cast<double>(pair.paired);
                pair.second_fraction =
                    static_cast<double>(second_solved) / static_cast<double>(pair.paired);
            }
            pair.p_value = mcnemar_exact_p(pair.only_first, pair.only_second);
            pair.significant = pair.p_value < 0.05;
            made.push_back(pair);
        }
    }
    return made;
}

}  // namespace zoq_report
