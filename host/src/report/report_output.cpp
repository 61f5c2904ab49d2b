#include "report/report_output.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "evaluation/results_format.h"
#include "report/report_plots.h"

namespace zoq_report {
namespace {

std::string format(const char *pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

std::string percent(double fraction) { return format("%.1f %%", fraction * 100); }

std::string joined(const std::vector<std::string> &parts, const std::string &separator) {
    std::string text;
    for (const std::string &part : parts) text += (text.empty() ? "" : separator) + part;
    return text;
}

std::string identity_text(const nlohmann::json &identity, const char *key) {
    const nlohmann::json value = identity.value(key, nlohmann::json());
    if (value.is_null()) return "none";
    return value.is_string() ? value.get<std::string>() : value.dump();
}

}  // namespace

std::string text_report(const results_set &set, const std::vector<configuration_summary> &summaries,
                        const std::vector<comparison> &comparisons) {
    std::string text;
    for (std::size_t i = 0; i < set.configurations.size(); ++i) {
        const configuration &each = set.configurations[i];
        const configuration_summary &summary = summaries[i];
        text += "configuration " + std::to_string(i + 1) + ": " + summary.label + "\n";
        text += "  files        " + joined(each.files, ", ") + "\n";
        text += "  plug-in      " + each.plugin + " (" +
                identity_text(each.identity, "plugin_hash") + ")\n";
        text += "  settings     seed " + identity_text(each.identity, "seed") + ", fuel " +
                identity_text(each.identity, "fuel") + ", hyperparameters " +
                identity_text(each.identity, "hyperparameters_hash") + ", memory limit " +
                (each.identity.value("memory_limit", nlohmann::json()).is_null()
                     ? std::string("the default")
                     : identity_text(each.identity, "memory_limit")) +
                ", time limit " + identity_text(each.identity, "time_limit") + "\n";
        text += "  runs         " + std::to_string(summary.recorded) + " recorded, " +
                std::to_string(summary.missing) + " missing (of " + std::to_string(each.planned) +
                ")\n";
        std::vector<std::string> statuses;
        for (const auto &[status, count] : summary.statuses)
            statuses.push_back(status + " " + std::to_string(count));
        text += "  statuses     " +
                (statuses.empty() ? std::string("none") : joined(statuses, ", ")) + "\n";
        text += "  solved       " + std::to_string(summary.solved) + " (" +
                percent(summary.solved_fraction) + "; 95 % Wilson interval " +
                percent(summary.solved_interval.low) + " to " +
                percent(summary.solved_interval.high) + ")\n";
        if (summary.fuel_of_solved) {
            const quantiles &fuel = *summary.fuel_of_solved;
            text += "  fuel used    by solved runs: min " + std::to_string(fuel.min) + ", median " +
                    std::to_string(fuel.median) + ", 90th percentile " + std::to_string(fuel.p90) +
                    ", max " + std::to_string(fuel.max) + "\n";
        } else {
            text += "  fuel used    no run solved\n";
        }
        text += "  seconds      median " + format("%.4f", summary.seconds_median) + ", max " +
                format("%.4f", summary.seconds_max) + "\n";
        text += "  peak memory  " +
                (summary.peak_memory ? std::to_string(*summary.peak_memory) + " bytes"
                                     : std::string("unknown")) +
                "\n\n";
    }
    for (const comparison &pair : comparisons) {
        text += "comparison of configuration " + std::to_string(pair.first + 1) + " and " +
                std::to_string(pair.second + 1) + " (they differ in " +
                joined(pair.differ_in, " and ") + "):\n";
        text += "  over " + std::to_string(pair.paired) + " runs recorded in both, solved " +
                percent(pair.first_fraction) + " and " + percent(pair.second_fraction) +
                ": a difference of " +
                format("%+.1f", (pair.second_fraction - pair.first_fraction) * 100) + " points\n";
        text += "  " + std::string(comparison_test_name) + ": " + std::to_string(pair.only_first) +
                " solved only by " + std::to_string(pair.first + 1) + ", " +
                std::to_string(pair.only_second) + " only by " + std::to_string(pair.second + 1) +
                ", p = " + format("%.3g", pair.p_value) + ": " +
                (pair.significant ? "significant" : "not significant") + " at the 5 % level\n\n";
    }
    for (const std::vector<std::size_t> &members : set.sweeps) {
        const std::string &key = *set.configurations[members.front()].swept_key;
        text += "solved fraction by " + key + ": " + sweep_label(set, summaries, members) + "\n";
        char header[128];
        std::snprintf(header, sizeof header, "  %22s %8s %8s %9s  %s\n", key.c_str(), "runs",
                      "solved", "fraction", "95 % Wilson interval");
        text += header;
        for (std::size_t index : members) {
            const configuration_summary &summary = summaries[index];
            char row[160];
            std::snprintf(row, sizeof row, "  %22llu %8llu %8llu %8.1f%%  %.1f %% to %.1f %%\n",
                          static_cast<unsigned long long>(set.configurations[index].swept_value),
                          static_cast<unsigned long long>(summary.recorded),
                          static_cast<unsigned long long>(summary.solved),
                          summary.solved_fraction * 100, summary.solved_interval.low * 100,
                          summary.solved_interval.high * 100);
            text += row;
        }
        text += "\n";
    }
    return text;
}

std::string json_report(const results_set &set, const std::vector<configuration_summary> &summaries,
                        const std::vector<comparison> &comparisons) {
    nlohmann::ordered_json report;
    report["configurations"] = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < set.configurations.size(); ++i) {
        const configuration &each = set.configurations[i];
        const configuration_summary &summary = summaries[i];
        nlohmann::ordered_json entry;
        entry["label"] = summary.label;
        entry["instance"] = each.instance;
        if (each.instance_hash) entry["instance_hash"] = *each.instance_hash;
        entry["configuration"] = each.identity;
        entry["plugin"] = each.plugin;
        entry["files"] = each.files;
        entry["planned"] = each.planned;
        entry["runs"] = summary.recorded;
        entry["missing"] = summary.missing;
        entry["statuses"] = summary.statuses;
        entry["solved"] = {
            {"count", summary.solved},
            {"fraction", summary.solved_fraction},
            {"wilson_95", {summary.solved_interval.low, summary.solved_interval.high}}};
        if (summary.fuel_of_solved) {
            const quantiles &fuel = *summary.fuel_of_solved;
            entry["fuel_used_solved"] = {
                {"min", fuel.min}, {"median", fuel.median}, {"p90", fuel.p90}, {"max", fuel.max}};
        } else {
            entry["fuel_used_solved"] = nullptr;
        }
        entry["seconds"] = {{"median", summary.seconds_median}, {"max", summary.seconds_max}};
        entry["peak_memory"] = zoq_evaluation::number_or_null(summary.peak_memory);
        if (each.swept_key) entry[*each.swept_key] = each.swept_value;
        report["configurations"].push_back(entry);
    }
    report["comparisons"] = nlohmann::ordered_json::array();
    for (const comparison &pair : comparisons) {
        report["comparisons"].push_back({{"first", pair.first},
                                         {"second", pair.second},
                                         {"differ_in", pair.differ_in},
                                         {"paired_runs", pair.paired},
                                         {"first_fraction", pair.first_fraction},
                                         {"second_fraction", pair.second_fraction},
                                         {"difference", pair.second_fraction - pair.first_fraction},
                                         {"only_first", pair.only_first},
                                         {"only_second", pair.only_second},
                                         {"test", comparison_test_name},
                                         {"p_value", pair.p_value},
                                         {"significant", pair.significant}});
    }
    report["sweeps"] = nlohmann::ordered_json::array();
    for (const std::vector<std::size_t> &members : set.sweeps)
        report["sweeps"].push_back({{"key", *set.configurations[members.front()].swept_key},
                                    {"label", sweep_label(set, summaries, members)},
                                    {"configurations", members}});
    report["instance_sets"] = set.instance_sets;
    return report.dump(2) + "\n";
}

}  // namespace zoq_report
