/*
 * Renders one set of computed figures twice, as text for people and as JSON for programs.
 * contents_of does the computing first; the two report functions then walk the contents and join
 * sections or entries, adding little beyond differences and verdicts at the 5 % level. Both leave
 * out pools of one instance. The text numbers configurations from 1, while the JSON refers to them
 * by index from 0, their place in its configurations array. Absent statistics become words such as
 * none or censored in the text and null in the JSON.
 */
#include "report/report_output.h"

#include <cstdio>
#include <filesystem>
#include <set>

#include <nlohmann/json.hpp>

#include "evaluation/results_format.h"
#include "report/report_plots.h"

namespace zoq_report {
namespace {

using ordered = nlohmann::ordered_json;

// The pattern must take exactly one double. A result longer than 63 characters would be cut.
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

// A missing field and a null one both read as none. Strings lose their JSON quotes; numbers are
// dumped as they are.
std::string identity_text(const nlohmann::json &identity, const char *key) {
    const nlohmann::json value = identity.value(key, nlohmann::json());
    if (value.is_null()) return "none";
    return value.is_string() ? value.get<std::string>() : value.dump();
}

// The two overloads let the templates below print fuel as a whole number and seconds to six
// significant digits.
std::string length_text(std::int64_t value) { return std::to_string(value); }
std::string length_text(double value) { return format("%.6g", value); }

template <typename Number>
std::string optional_text(const std::optional<Number> &value, const char *absent) {
    return value ? length_text(*value) : std::string(absent);
}

std::string percent_name(int percent) {
    return percent == 50 ? "median" : std::to_string(percent) + " %";
}

// ---- Text sections ----

std::string solved_text(const run_summary &summary) {
    // summarize_runs sets the interval together with the fraction, so this test also covers the
    // reads of the interval.
    if (!summary.solved_fraction) return "no run recorded";
    return std::to_string(summary.solved) + " (" + percent(*summary.solved_fraction) +
           "; 95 % Wilson interval " + percent(summary.solved_interval->low) + " to " +
           percent(summary.solved_interval->high) + ")";
}

// Three lines: the solved runs' moments, the quantiles over all runs, and
// the expected length with restarts.
template <typename Number>
std::string run_length_text(const char *name, const run_length_statistics<Number> &lengths) {
    const std::string indent(15, ' ');
    // Two spaces and a name padded to 13 make 15 characters, the width of the indent, and the
    // buffer holds just that and the terminator. A longer name would be cut.
    char head[16];
    std::snprintf(head, sizeof head, "  %-13s", name);
    if (lengths.runs == 0) return head + std::string("no run recorded\n");
    // The mean, minimum and maximum are read below without a test, so the case of no solved run
    // must return first.
    if (lengths.solved == 0)
        return head + std::string("no run solved (") + std::to_string(lengths.runs) +
               " censored)\n";
    std::string text = head + std::string("of the ") + std::to_string(lengths.solved) +
                       " solved: mean " + format("%.6g", *lengths.mean) + ", sd " +
                       (lengths.standard_deviation ? format("%.6g", *lengths.standard_deviation)
                                                   : std::string("none (one run)")) +
                       ", min " + length_text(*lengths.min) + ", max " + length_text(*lengths.max) +
                       "\n";
    std::vector<std::string> quantiles;
    // The quantiles run parallel to reported_percents, and an absent one prints as censored.
    for (std::size_t i = 0; i < reported_percents.size(); ++i)
        quantiles.push_back(percent_name(reported_percents[i]) + " " +
                            optional_text(lengths.quantiles[i], "censored"));
    text += indent + "of all " + std::to_string(lengths.runs) + " runs (" +
            std::to_string(lengths.runs - lengths.solved) +
            " unsolved, censored): " + joined(quantiles, ", ") + "\n";
    if (lengths.expected_with_restarts)
        text += indent + "expected to solve with restarts: " +
                format("%.6g", *lengths.expected_with_restarts) + "\n";
    return text;
}

std::string configuration_section(const report_contents &contents, std::size_t i) {
    const configuration &each = contents.set.configurations[i];
    const configuration_summary &summary = contents.summaries[i];
    std::string text = "configuration " + std::to_string(i + 1) + ": " + summary.label + "\n";
    text += "  files        " + joined(each.files, ", ") + "\n";
    text += "  plug-in      " + each.plugin + " (" + identity_text(each.identity, "plugin_hash") +
            ")\n";
    // For the other settings null reads as none, but a null memory limit means that the default
    // applies, so identity_text cannot word it.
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
    // The statuses are kept in a map, so they come out in alphabetical order whatever the order of
    // the runs.
    for (const auto &[status, count] : summary.statuses)
        statuses.push_back(status + " " + std::to_string(count));
    text += "  statuses     " + (statuses.empty() ? std::string("none") : joined(statuses, ", ")) +
            "\n";
    text += "  solved       " + solved_text(summary) + "\n";
    text += run_length_text("fuel", summary.fuel);
    text += run_length_text("seconds", summary.seconds);
    text += "  peak memory  " +
            (summary.peak_memory ? std::to_string(*summary.peak_memory) + " bytes"
                                 : std::string("unknown")) +
            "\n\n";
    return text;
}

// Prints the pooled line as well as those of the instances. The widths must change together with
// those of the header in instance_set_section. A name longer than 28 characters is not cut to its
// column but pushes the rest to the right.
std::string instance_row(const std::string &name, const run_summary &runs) {
    char row[512];
    const std::string fraction =
        runs.solved_fraction ? format("%.1f%%", *runs.solved_fraction * 100) : "none";
    const std::string interval =
        runs.solved_interval
            ? percent(runs.solved_interval->low) + " to " + percent(runs.solved_interval->high)
            : std::string("none");
    // The casts match %llu, since uint64_t need not be unsigned long long. Index 2 has to be the
    // place of 50 in reported_percents, as the column is headed median fuel. The temporaries
    // behind the c_str() pointers live until this call has ended.
    std::snprintf(row, sizeof row, "  %-28s %8llu %8llu %9s  %-20s %12s %12s\n", name.c_str(),
                  static_cast<unsigned long long>(runs.recorded),
                  static_cast<unsigned long long>(runs.solved), fraction.c_str(), interval.c_str(),
                  optional_text(runs.fuel.quantiles[2], "censored").c_str(),
                  runs.fuel.mean ? format("%.6g", *runs.fuel.mean).c_str() : "none");
    return row;
}

std::string instance_set_section(const instance_pool &pool) {
    // File names, unless two instances of the set share one.
    std::set<std::string> names;
    // A set drops duplicates, so fewer names than instances means a clash: a/x.cnf and b/x.cnf
    // give 1 name for 2 instances, and then the whole table shows the instances as given.
    for (const instance_summary &each : pool.instances)
        names.insert(std::filesystem::path(each.instance).filename().string());
    const bool shown_names = names.size() == pool.instances.size();
    std::string text = "instance set: " + pool.label + "\n";
    char header[256];
    std::snprintf(header, sizeof header, "  %-28s %8s %8s %9s  %-20s %12s %12s\n", "instance",
                  "runs", "solved", "fraction", "95 % Wilson interval", "median fuel", "mean fuel");
    text += header;
    for (const instance_summary &each : pool.instances)
        text += instance_row(
            shown_names ? std::filesystem::path(each.instance).filename().string() : each.instance,
            each.runs);
    text += instance_row("all " + std::to_string(pool.instances.size()) + " pooled", pool.pooled);
    text += run_length_text("pooled fuel", pool.pooled.fuel);
    return text + "\n";
}

// The bound is strict and tests the unrounded value: 0.0499996 prints as 0.05 and still counts as
// significant, while 0.05 itself does not. The JSON applies the same bound to the log-rank and
// sign tests.
std::string significance(double p) {
    return "p = " + format("%.3g", p) + ": " + (p < 0.05 ? "significant" : "not significant") +
           " at the 5 % level";
}

std::string comparison_section(const comparison &pair) {
    const std::string first = std::to_string(pair.first + 1),
                      second = std::to_string(pair.second + 1);
    std::string text = "comparison of configuration " + first + " and " + second +
                       " (they differ in " + joined(pair.differ_in, " and ") + "):\n";
    // Without a paired run the fractions are absent, so this must return before they are read.
    if (!pair.paired) return text + "  no run is recorded in both\n\n";
    // The difference is the second fraction less the first, in percentage points and with its
    // sign: 40 % and 55 % give +15.0.
    text += "  over " + std::to_string(pair.paired) + " runs recorded in both, solved " +
            percent(*pair.first_fraction) + " and " + percent(*pair.second_fraction) +
            ": a difference of " +
            format("%+.1f", (*pair.second_fraction - *pair.first_fraction) * 100) + " points\n";
    text += "  " + std::string(comparison_test_name) + ": " + std::to_string(pair.only_first) +
            " solved only by " + first + ", " + std::to_string(pair.only_second) + " only by " +
            second + ", " + significance(pair.p_value) + "\n";
    // The observed and expected solves are those of the first configuration; more solves than
    // expected mean that it tended to solve sooner.
    text += "  " + std::string(log_rank_test_name) + ": ";
    if (pair.log_rank)
        text += format("%.6g", pair.log_rank->observed_first) + " solves by " + first +
                " against " + format("%.6g", pair.log_rank->expected_first) +
                " expected, chi-square " + format("%.4g", pair.log_rank->chi_square) + ", " +
                significance(pair.log_rank->p_value) + "\n";
    else
        text += "no test (no run solved)\n";
    text += "  " + std::string(sign_test_name) + ": " + std::to_string(pair.first_faster) +
            " pairs faster in " + first + ", " + std::to_string(pair.second_faster) + " in " +
            second + ", " + std::to_string(pair.ties) + " tied, " +
            significance(pair.sign_p_value) + "\n\n";
    return text;
}

std::string sweep_section(const report_contents &contents,
                          const std::vector<std::size_t> &members) {
    const results_set &set = contents.set;
    // The members must not be empty and must belong to one range, since the key is read from the
    // first of them.
    const std::string &key = *set.configurations[members.front()].swept_key;
    std::string text =
        "solved fraction by " + key + ": " + sweep_label(set, contents.summaries, members) + "\n";
    char header[128];
    std::snprintf(header, sizeof header, "  %22s %8s %8s %9s  %s\n", key.c_str(), "runs", "solved",
                  "fraction", "95 % Wilson interval");
    text += header;
    for (std::size_t index : members) {
        const configuration_summary &summary = contents.summaries[index];
        char row[160];
        // A configuration without runs keeps its line, with zeros and none, and its absent
        // interval is not read.
        if (!summary.solved_fraction) {
            std::snprintf(row, sizeof row, "  %22llu %8d %8d %9s  none\n",
                          static_cast<unsigned long long>(set.configurations[index].swept_value), 0,
                          0, "none");
        } else {
            // The fraction's 8 characters and the percent sign together fill the 9 columns of its
            // heading.
            std::snprintf(row, sizeof row, "  %22llu %8llu %8llu %8.1f%%  %.1f %% to %.1f %%\n",
                          static_cast<unsigned long long>(set.configurations[index].swept_value),
                          static_cast<unsigned long long>(summary.recorded),
                          static_cast<unsigned long long>(summary.solved),
                          *summary.solved_fraction * 100, summary.solved_interval->low * 100,
                          summary.solved_interval->high * 100);
        }
        text += row;
    }
    return text + "\n";
}

// ---- JSON ----

template <typename Number>
ordered run_length_json(const run_length_statistics<Number> &lengths) {
    ordered quantiles;
    // The percents become string keys, such as "50". A censored quantile stays in as null, so the
    // keys are the same in every entry.
    for (std::size_t i = 0; i < reported_percents.size(); ++i)
        quantiles[std::to_string(reported_percents[i])] =
            zoq_evaluation::number_or_null(lengths.quantiles[i]);
    ordered made;
    made["runs"] = lengths.runs;
    made["solved"] = lengths.solved;
    made["censored"] = lengths.runs - lengths.solved;
    made["mean"] = zoq_evaluation::number_or_null(lengths.mean);
    made["standard_deviation"] = zoq_evaluation::number_or_null(lengths.standard_deviation);
    made["min"] = zoq_evaluation::number_or_null(lengths.min);
    made["max"] = zoq_evaluation::number_or_null(lengths.max);
    made["quantiles"] = quantiles;
    made["expected_with_restarts"] = zoq_evaluation::number_or_null(lengths.expected_with_restarts);
    return made;
}

// Shared by configurations, the members of instance sets and pooled runs, so a change of field
// here changes all three. It adds to what the entry already holds, and ordered_json writes keys in
// the order they were added, so callers put their own fields first.
void add_run_summary(ordered &entry, const run_summary &summary) {
    entry["runs"] = summary.recorded;
    entry["statuses"] = summary.statuses;
    // The list of name and value pairs becomes a JSON object. Both arms of the conditional need
    // one type, hence ordered(nullptr) for a missing interval.
    entry["solved"] = {
        {"count", summary.solved},
        {"fraction", zoq_evaluation::number_or_null(summary.solved_fraction)},
        {"wilson_95", summary.solved_interval ? ordered::array({summary.solved_interval->low,
                                                                summary.solved_interval->high})
                                              : ordered(nullptr)}};
    entry["fuel_to_solve"] = run_length_json(summary.fuel);
    entry["seconds_to_solve"] = run_length_json(summary.seconds);
    entry["peak_memory"] = zoq_evaluation::number_or_null(summary.peak_memory);
}

ordered configuration_json(const report_contents &contents, std::size_t i) {
    const configuration &each = contents.set.configurations[i];
    const configuration_summary &summary = contents.summaries[i];
    ordered entry;
    entry["label"] = summary.label;
    entry["instance"] = each.instance;
    // The hash is left out, not written as null, when the configuration has none.
    if (each.instance_hash) entry["instance_hash"] = *each.instance_hash;
    entry["configuration"] = each.identity;
    entry["plugin"] = each.plugin;
    entry["files"] = each.files;
    entry["planned"] = each.planned;
    entry["missing"] = summary.missing;
    add_run_summary(entry, summary);
    // A member of a range also carries its value under the range's own key; other entries lack
    // that field.
    if (each.swept_key) entry[*each.swept_key] = each.swept_value;
    return entry;
}

ordered instance_set_json(const instance_pool &pool) {
    ordered instances = ordered::array();
    for (const instance_summary &each : pool.instances) {
        ordered entry = {{"instance", each.instance}, {"configuration", each.configuration}};
        add_run_summary(entry, each.runs);
        instances.push_back(entry);
    }
    ordered pooled;
    add_run_summary(pooled, pool.pooled);
    return {{"label", pool.label},
            {"configurations", pool.configurations},
            {"instances", instances},
            {"pooled", pooled}};
}

ordered comparison_json(const comparison &pair) {
    // Stays null when there was no test, which readers can then tell from a test with p = 1.
    ordered log_rank = nullptr;
    if (pair.log_rank)
        log_rank = {{"test", log_rank_test_name},
                    {"runs", pair.fuel_paired},
                    {"observed_first", pair.log_rank->observed_first},
                    {"expected_first", pair.log_rank->expected_first},
                    {"chi_square", pair.log_rank->chi_square},
                    {"p_value", pair.log_rank->p_value},
                    {"significant", pair.log_rank->p_value < 0.05}};
    // The sign test's runs are the pairs of known fuel, so they may be fewer than paired_runs. The
    // difference has the same sign as in the text, second less first, and is null without pairs.
    // McNemar's verdict comes ready from compare, while those of the other two tests are worked
    // out here.
    return {{"first", pair.first},
            {"second", pair.second},
            {"differ_in", pair.differ_in},
            {"paired_runs", pair.paired},
            {"first_fraction", zoq_evaluation::number_or_null(pair.first_fraction)},
            {"second_fraction", zoq_evaluation::number_or_null(pair.second_fraction)},
            {"difference", pair.paired ? ordered(*pair.second_fraction - *pair.first_fraction)
                                       : ordered(nullptr)},
            {"only_first", pair.only_first},
            {"only_second", pair.only_second},
            {"test", comparison_test_name},
            {"p_value", pair.p_value},
            {"significant", pair.significant},
            {"log_rank", log_rank},
            {"sign_test",
             {{"test", sign_test_name},
              {"runs", pair.fuel_paired},
              {"first_faster", pair.first_faster},
              {"second_faster", pair.second_faster},
              {"ties", pair.ties},
              {"p_value", pair.sign_p_value},
              {"significant", pair.sign_p_value < 0.05}}}};
}

}  // namespace

report_contents contents_of(const results_set &set) {
    // The pools are left empty at first because building them needs the finished summaries.
    report_contents contents{set, summarize(set), {}, compare(set)};
    contents.pools = pool_instances(set, contents.summaries);
    return contents;
}

std::string text_report(const report_contents &contents) {
    std::string text;
    for (std::size_t i = 0; i < contents.set.configurations.size(); ++i)
        text += configuration_section(contents, i);
    // A pool of one would repeat the figures of its configuration's section.
    for (const instance_pool &pool : contents.pools)
        if (pool.instances.size() > 1) text += instance_set_section(pool);
    for (const comparison &pair : contents.comparisons) text += comparison_section(pair);
    for (const std::vector<std::size_t> &members : contents.set.sweeps)
        text += sweep_section(contents, members);
    return text;
}

std::string json_report(const report_contents &contents) {
    ordered report;
    // Set to an empty array before the loop, as are the lists below, so that a report without
    // entries has [] there and not a missing key.
    report["configurations"] = ordered::array();
    for (std::size_t i = 0; i < contents.set.configurations.size(); ++i)
        report["configurations"].push_back(configuration_json(contents, i));
    report["instance_sets"] = ordered::array();
    for (const instance_pool &pool : contents.pools)
        if (pool.instances.size() > 1) report["instance_sets"].push_back(instance_set_json(pool));
    report["comparisons"] = ordered::array();
    for (const comparison &pair : contents.comparisons)
        report["comparisons"].push_back(comparison_json(pair));
    report["sweeps"] = ordered::array();
    for (const std::vector<std::size_t> &members : contents.set.sweeps)
        report["sweeps"].push_back(
            {{"key", *contents.set.configurations[members.front()].swept_key},
             {"label", sweep_label(contents.set, contents.summaries, members)},
             {"configurations", members}});
    return report.dump(2) + "\n";
}

}  // namespace zoq_report
