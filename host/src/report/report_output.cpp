/*
 * Gathers the results of a report once and renders them as text or as JSON. contents_of runs the
 * summaries, pools, comparisons and scores in the order they depend on each other, and text_report
 * and json_report then read the finished report_contents without computing statistics of their
 * own. The vectors in it are tied together by position: summaries go with configurations, while
 * in_summary and adjusted go with comparisons. Indices count from 0 inside and in the JSON, and
 * from 1 in the text.
 */
#include "report/report_output.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>

#include <nlohmann/json.hpp>

#include "evaluation/results_format.h"
#include "library/text_forms.h"
#include "report/report_plots.h"

namespace zoq_report {
namespace {

using ordered = nlohmann::ordered_json;

// The pattern must take exactly one double. Output beyond 63 characters is cut, which the short
// number patterns used here do not come near.
std::string format(const char *pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// Takes a fraction, not a percentage: 0.256 becomes "25.6 %".
std::string percent(double fraction) { return format("%.1f %%", fraction * 100); }

// The separator is skipped as long as the text is empty, so an empty first part leaves no trace:
// "" and "a" join to "a".
std::string joined(const std::vector<std::string> &parts, const std::string &separator) {
    std::string text;
    for (const std::string &part : parts) text += (text.empty() ? "" : separator) + part;
    return text;
}

// An absent key and a null both read "none". Strings lose their JSON quotes, and other values keep
// their JSON form. The result is not escaped, so callers wrap it in escaped_name where a free name
// may stand in it.
std::string identity_text(const nlohmann::json &identity, const char *key) {
    const nlohmann::json value = identity.value(key, nlohmann::json());
    if (value.is_null()) return "none";
    return value.is_string() ? value.get<std::string>() : value.dump();
}

// These two overloads let the templates below serve both measures: fuel is printed exactly,
// seconds to six significant digits.
std::string length_text(std::int64_t value) { return std::to_string(value); }
std::string length_text(double value) { return format("%.6g", value); }

// The caller chooses the word for a missing value, because its meaning differs: "censored" for a
// quantile, "none" for a mean.
template <typename Number>
std::string optional_text(const std::optional<Number> &value, const char *absent) {
    return value ? length_text(*value) : std::string(absent);
}

// A name as text output shows it: control bytes and bytes beyond ASCII
// escaped, so that none reaches the terminal or splits a line.
std::string escaped_name(const std::string &name) { return zoq_host::escaped(name); }

// 50 becomes "median", and another number such as 90 becomes "90 %".
std::string percent_name(int percent) {
    return percent == 50 ? "median" : std::to_string(percent) + " %";
}

// ---- Text sections ----

std::string solved_text(const run_summary &summary) {
    // summarize_runs sets the fraction and the interval together, so this one test also covers the
    // dereferences of the interval below.
    if (!summary.solved_fraction) return "no run recorded";
    return std::to_string(summary.solved) + " (" + percent(*summary.solved_fraction) +
           "; 95 % Wilson interval " + percent(summary.solved_interval->low) + " to " +
           percent(summary.solved_interval->high) + ")";
}

// Three lines: the solved runs' moments, the quantiles over all runs, and
// the expected length with restarts.
template <typename Number>
std::string run_length_text(const char *name, const run_length_statistics<Number> &lengths) {
    // Fifteen spaces match the head, which is two spaces and a name padded to 13, so the further
    // lines stand under the first one's text.
    const std::string indent(15, ' ');
    char head[16];
    std::snprintf(head, sizeof head, "  %-13s", name);
    // Both empty cases must return before the text is built, because mean, min and max are
    // dereferenced there and need a solved run to exist.
    if (lengths.runs == 0) return head + std::string("no run recorded\n");
    if (lengths.solved == 0)
        return head + std::string("no run solved (") + std::to_string(lengths.runs) +
               " censored)\n";
    // The standard deviation is tested apart from the mean because a single solved run has a mean
    // but no spread.
    std::string text = head + std::string("of the ") + std::to_string(lengths.solved) +
                       " solved: mean " + format("%.6g", *lengths.mean) + ", sd " +
                       (lengths.standard_deviation ? format("%.6g", *lengths.standard_deviation)
                                                   : std::string("none (one run)")) +
                       ", min " + length_text(*lengths.min) + ", max " + length_text(*lengths.max) +
                       "\n";
    // quantiles[i] belongs to reported_percents[i]. Since the quantiles run over the unsolved runs
    // too, a missing one is shown as censored rather than as zero.
    std::vector<std::string> quantiles;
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

// The index i serves both vectors, as summarize makes one summary per configuration in the same
// order. The heading prints i + 1, the number by which the comparison sections refer to this
// configuration.
std::string configuration_section(const report_contents &contents, std::size_t i) {
    const configuration &each = contents.set.configurations[i];
    const configuration_summary &summary = contents.summaries[i];
    std::string text =
        "configuration " + std::to_string(i + 1) + ": " + escaped_name(summary.label) + "\n";
    std::vector<std::string> files;
    for (const std::string &file : each.files) files.push_back(escaped_name(file));
    text += "  files        " + joined(files, ", ") + "\n";
    // An external solver is identified by the solver and solver_hash fields of its identity, a
    // plug-in by its path and plugin_hash.
    if (each.external)
        text += "  solver       " + escaped_name(identity_text(each.identity, "solver")) + " (" +
                identity_text(each.identity, "solver_hash") + ")\n";
    else
        text += "  plug-in      " + escaped_name(each.plugin) + " (" +
                identity_text(each.identity, "plugin_hash") + ")\n";
    // A missing memory limit reads "the default", while a missing fuel or time limit reads "none",
    // so the memory limit is tested for null before identity_text sees it.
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
    // The statuses come from a map and so are listed in order of name, not of count.
    std::vector<std::string> statuses;
    for (const auto &[status, count] : summary.statuses)
        statuses.push_back(escaped_name(status) + " " + std::to_string(count));
    text += "  statuses     " + (statuses.empty() ? std::string("none") : joined(statuses, ", ")) +
            "\n";
    text += "  solved       " + solved_text(summary) + "\n";
    // An external solver has no fuel.
    if (!each.external) text += run_length_text("fuel", summary.fuel);
    text += run_length_text("seconds", summary.seconds);
    text += "  peak memory  " +
            (summary.peak_memory ? std::to_string(*summary.peak_memory) + " bytes"
                                 : std::string("unknown")) +
            "\n\n";
    return text;
}

// Prints one line of the instance table, for a single instance as well as for the pooled runs. The
// column widths have to agree with the header in instance_set_section.
std::string instance_row(const std::string &name, const run_summary &runs, measure by) {
    char row[512];
    const std::string fraction =
        runs.solved_fraction ? format("%.1f%%", *runs.solved_fraction * 100) : "none";
    const std::string interval =
        runs.solved_interval
            ? percent(runs.solved_interval->low) + " to " + percent(runs.solved_interval->high)
            : std::string("none");
    // quantiles[2] fills the column headed as the median, so the third entry of reported_percents
    // has to remain 50. The temporary strings behind the c_str() calls live until the snprintf
    // statement ends.
    std::snprintf(row, sizeof row, "  %-28s %8llu %8llu %9s  %-20s %12s %12s\n", name.c_str(),
                  static_cast<unsigned long long>(runs.recorded),
                  static_cast<unsigned long long>(runs.solved), fraction.c_str(), interval.c_str(),
                  (by == measure::fuel ? optional_text(runs.fuel.quantiles[2], "censored")
                                       : optional_text(runs.seconds.quantiles[2], "censored"))
                      .c_str(),
                  (by == measure::fuel ? optional_text(runs.fuel.mean, "none")
                                       : optional_text(runs.seconds.mean, "none"))
                      .c_str());
    return row;
}

std::string instance_set_section(const instance_pool &pool, measure by) {
    // File names, unless two instances of the set share one.
    std::set<std::string> names;
    // The set swallows duplicates, so a smaller size betrays a shared name: a/x.cnf and b/x.cnf
    // leave one name for two instances, and then the whole table shows the instances as given.
    for (const instance_summary &each : pool.instances)
        names.insert(std::filesystem::path(each.instance).filename().string());
    const bool shown_names = names.size() == pool.instances.size();
    std::string text = "instance set: " + escaped_name(pool.label) + "\n";
    char header[256];
    // These widths are those of instance_row; a change to one needs the same change to the other.
    std::snprintf(header, sizeof header, "  %-28s %8s %8s %9s  %-20s %12s %12s\n", "instance",
                  "runs", "solved", "fraction", "95 % Wilson interval",
                  by == measure::fuel ? "median fuel" : "median sec.",
                  by == measure::fuel ? "mean fuel" : "mean sec.");
    text += header;
    for (const instance_summary &each : pool.instances)
        text += instance_row(
            escaped_name(shown_names ? std::filesystem::path(each.instance).filename().string()
                                     : each.instance),
            each.runs, by);
    // The pooled row comes from figures computed over all the runs together. Its median is
    // therefore not an average of the medians above it.
    text +=
        instance_row("all " + std::to_string(pool.instances.size()) + " pooled", pool.pooled, by);
    text += by == measure::fuel ? run_length_text("pooled fuel", pool.pooled.fuel)
                                : run_length_text("pooled sec.", pool.pooled.seconds);
    return text + "\n";
}

// The decision uses the unrounded value: 0.04996 prints as "p = 0.05" and still counts as
// significant, while exactly 0.05 does not.
std::string significance(double p) {
    return "p = " + format("%.3g", p) + ": " + (p < 0.05 ? "significant" : "not significant") +
           " at the 5 % level";
}

// Writes out one pair with its raw p-values first and the adjusted ones last. The adjusted
// argument must be the entry at the same position as the pair in contents.comparisons.
std::string comparison_section(const comparison &pair, const adjusted_comparison &adjusted,
                               bool in_summary, measure by) {
    const std::string first = std::to_string(pair.first + 1),
                      second = std::to_string(pair.second + 1);
    std::string text = "comparison of configuration " + first + " and " + second +
                       " (they differ in " + joined(pair.differ_in, " and ") + "):\n";
    // Without a common run there are no fractions to dereference, so the section has to end here.
    if (!pair.paired) return text + "  no run is recorded in both\n\n";
    // The difference is second minus first in percentage points, with its sign always printed: 40
    // % and 55 % give +15.0.
    text += "  over " + std::to_string(pair.paired) + " runs recorded in both, solved " +
            percent(*pair.first_fraction) + " and " + percent(*pair.second_fraction) +
            ": a difference of " +
            format("%+.1f", (*pair.second_fraction - *pair.first_fraction) * 100) + " points\n";
    text += "  " + std::string(comparison_test_name) + ": " + std::to_string(pair.only_first) +
            " solved only by " + first + ", " + std::to_string(pair.only_second) + " only by " +
            second + ", " + significance(pair.p_value) + "\n";
    text += "  " + log_rank_test_name(by) + ": ";
    // The log-rank result is optional and absent when no run was solved, unlike the other two
    // tests, whose p-values are plain numbers.
    if (pair.log_rank)
        text += format("%.6g", pair.log_rank->observed_first) + " solves by " + first +
                " against " + format("%.6g", pair.log_rank->expected_first) +
                " expected, chi-square " + format("%.4g", pair.log_rank->chi_square) + ", " +
                significance(pair.log_rank->p_value) + "\n";
    else
        text += "no test (no run solved)\n";
    text += "  " + sign_test_name(by) + ": " + std::to_string(pair.first_faster) +
            " pairs faster in " + first + ", " + std::to_string(pair.second_faster) + " in " +
            second + ", " + std::to_string(pair.ties) + " tied, " +
            significance(pair.sign_p_value) + "\n";
    // The wording follows the family the pair was adjusted in. contents_of splits the pairs by the
    // same flag, so an adjusted value holds for that family alone.
    text += std::string("  Holm-adjusted over the ") +
            (in_summary ? "pairs of the summary" : "pairs of instances of instance sets") +
            ": McNemar " + format("%.3g", adjusted.mcnemar) + ", log-rank " +
            format("%.3g", adjusted.log_rank) + ", sign test " + format("%.3g", adjusted.sign) +
            "\n\n";
    return text;
}

// Tabulates the solved fraction along one range. The members must not be empty, and the first must
// have a swept_key, because the key is read from it for the whole table.
std::string sweep_section(const report_contents &contents,
                          const std::vector<std::size_t> &members) {
    const results_set &set = contents.set;
    const std::string &key = *set.configurations[members.front()].swept_key;
    std::string text = "solved fraction by " + key + ": " +
                       escaped_name(sweep_label(set, contents.summaries, members)) + "\n";
    char header[128];
    std::snprintf(header, sizeof header, "  %22s %8s %8s %9s  %s\n", key.c_str(), "runs", "solved",
                  "fraction", "95 % Wilson interval");
    text += header;
    for (std::size_t index : members) {
        const configuration_summary &summary = contents.summaries[index];
        char row[160];
        // A member without recorded runs keeps its row, with zero counts and "none", so that the
        // gap in the range can be seen. It also keeps the dereferences in the other branch from
        // meeting absent values.
        if (!summary.solved_fraction) {
            std::snprintf(row, sizeof row, "  %22llu %8d %8d %9s  none\n",
                          static_cast<unsigned long long>(set.configurations[index].swept_value), 0,
                          0, "none");
        } else {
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

// ---- The summary ----

// Fuel in whole units up to a billion, then in four digits; seconds in four.
std::string measure_text(measure by, double value) {
    // Fuel of 1234567 prints in full and 2.5e9 prints as 2.5e+09; 12.3456 seconds print as 12.35.
    return by == measure::fuel && value < 1e9 ? format("%.0f", value) : format("%.4g", value);
}

// The absent text is passed in because the summary table has several reasons for a missing value.
std::string optional_measure(measure by, const std::optional<double> &value, const char *absent) {
    return value ? measure_text(by, *value) : std::string(absent);
}

// Fills up with spaces and never cuts. Width is counted in bytes, which equals columns here
// because the labels passed in are already escaped to ASCII.
std::string padded(std::string text, std::size_t width) {
    if (text.size() < width) text += std::string(width - text.size(), ' ');
    return text;
}

// The mark depends on the adjusted value alone: a raw 0.03 adjusted to 0.09 gets none.
std::string adjusted_text(double raw, double adjusted) {
    return "p = " + format("%.3g", raw) + ", Holm-adjusted " + format("%.3g", adjusted) +
           (adjusted < 0.05 ? " (significant)" : "");
}

// The summary lists every pair up to this many, past it the significant.
constexpr std::size_t summary_pairs_shown = 10;

// The log-rank test is left out because the summary's pair lines print McNemar and the sign test
// only; a pair listed for its log-rank value would show no reason for being there.
bool adjusted_significant(const adjusted_comparison &adjusted) {
    return adjusted.mcnemar < 0.05 || adjusted.sign < 0.05;
}

// Builds the part of the report that is shown even without details: the ranking table, the
// statuses noted for each pool, and then the paired tests on runs and on instances. Long lists of
// pairs are thinned to the significant ones, and the heading then says how many those are.
std::string summary_section(const report_contents &contents) {
    const measure by = contents.by;
    const char *unit = measure_name(by);
    // 13 is the length of the heading "configuration". The column grows with the longest label up
    // to 48, and a label beyond that shifts the rest of its own row to the right.
    std::size_t label_width = 13;
    for (const instance_pool &pool : contents.pools)
        label_width =
            std::max(label_width, std::min<std::size_t>(48, escaped_name(pool.label).size()));
    std::string text = "summary: " + std::to_string(contents.pools.size()) + " configuration" +
                       (contents.pools.size() == 1 ? "" : "s") + ", ranked by PAR-2 in " + unit +
                       "\n";
    char line[512];
    std::snprintf(line, sizeof line, "  %4s %3s  %s %6s %6s %7s  %-20s %12s %12s %12s\n", "rank",
                  "#", padded("configuration", label_width).c_str(), "runs", "solved", "solved",
                  "95 % Wilson interval", ("median " + std::string(unit)).c_str(), "PAR-2",
                  "PAR-10");
    text += line;
    // The rows follow contents.scores, while the # column shows the position of the pool in
    // contents.pools plus one. That number, not the rank, is what the pair lines further down
    // refer to.
    for (const score_line &score : contents.scores) {
        const instance_pool &pool = contents.pools[score.pool];
        // The fraction is worked out from the counts here, so zero runs have to be caught before
        // the division.
        const std::string fraction =
            score.runs
                ? percent(static_cast<double>(score.solved) / static_cast<double>(score.runs))
                : std::string("none");
        const std::string interval = score.solved_interval
                                         ? percent(score.solved_interval->low) + " to " +
                                               percent(score.solved_interval->high)
                                         : std::string("none");
        // A missing value has two causes, which the run count tells apart: without runs it reads
        // "none", with runs a missing median is "censored" and a missing PAR score has "no limit"
        // to multiply.
        std::snprintf(
            line, sizeof line, "  %4zu %3zu  %s %6llu %6llu %7s  %-20s %12s %12s %12s\n",
            score.rank, score.pool + 1, padded(escaped_name(pool.label), label_width).c_str(),
            static_cast<unsigned long long>(score.runs),
            static_cast<unsigned long long>(score.solved), fraction.c_str(), interval.c_str(),
            optional_measure(by, score.median, score.runs ? "censored" : "none").c_str(),
            optional_measure(by, score.par2, score.runs ? "no limit" : "none").c_str(),
            optional_measure(by, score.par10, score.runs ? "no limit" : "none").c_str());
        text += line;
    }
    // A second pass over the scores keeps these notes below the table instead of between its rows.
    for (const score_line &score : contents.scores) {
        if (score.failures.empty()) continue;
        std::vector<std::string> parts;
        for (const auto &[status, count] : score.failures)
            parts.push_back(escaped_name(status) + " " + std::to_string(count));
        text += "  #" + std::to_string(score.pool + 1) + " also: " + joined(parts, ", ") + "\n";
    }
    text += std::string("  PAR-k: the mean ") + unit +
            " to decide (solve, or prove "
            "unsatisfiable) over all runs, an undecided run counting k times the " +
            (by == measure::fuel ? "fuel budget" : "time limit") +
            " (\"no limit\" without one); the median, of the length to decide, is nearest-rank "
            "over all "
            "runs, censored where it falls among the undecided.\n";
    // Counts the pairs whose two pools hold a single configuration each, as flagged by
    // contents_of. With none, the whole block and its heading are dropped.
    const std::size_t listed = static_cast<std::size_t>(
        std::count(contents.in_summary.begin(), contents.in_summary.end(), true));
    if (listed) {
        // Past a few pairs (a grid's), only those a test finds significant
        // after the adjustment: the rest are in --details and --json.
        const bool all_shown = listed <= summary_pairs_shown;
        // The count has to use the same test as the filter in the loop below. With 12 pairs of
        // which 3 pass, the heading announces 3 and three lines follow; with 10 or fewer, all are
        // listed and the count is not printed.
        std::size_t significant = 0;
        for (std::size_t i = 0; i < contents.comparisons.size(); ++i)
            significant += contents.in_summary[i] && adjusted_significant(contents.adjusted[i]);
        text += "\npaired runs (same seeds): " + std::to_string(listed) + " pair" +
                (listed == 1 ? "" : "s") + ", p-values Holm-adjusted per test over these pairs" +
                (all_shown ? std::string()
                           : "; the " + std::to_string(significant) +
                                 " significant after the adjustment (all in --details)") +
                "\n";
        // One index runs through comparisons, in_summary and adjusted, so pairs outside the
        // summary are skipped in place rather than removed.
        for (std::size_t i = 0; i < contents.comparisons.size(); ++i) {
            if (!contents.in_summary[i]) continue;
            const comparison &pair = contents.comparisons[i];
            const adjusted_comparison &adjusted = contents.adjusted[i];
            if (!all_shown && !adjusted_significant(adjusted)) continue;
            // The pair holds configuration indices, so pool_of translates them into the # numbers
            // of the table, while the labels come straight from the summaries.
            text += "  #" + std::to_string(contents.pool_of[pair.first] + 1) + " " +
                    escaped_name(contents.summaries[pair.first].label) + "  vs  #" +
                    std::to_string(contents.pool_of[pair.second] + 1) + " " +
                    escaped_name(contents.summaries[pair.second].label) + ": " +
                    std::to_string(pair.paired) + " runs, solved by one only " +
                    std::to_string(pair.only_first) + " : " + std::to_string(pair.only_second) +
                    " (McNemar " + adjusted_text(pair.p_value, adjusted.mcnemar) + "); faster " +
                    std::to_string(pair.first_faster) + " : " + std::to_string(pair.second_faster) +
                    " (sign test " + adjusted_text(pair.sign_p_value, adjusted.sign) + ")\n";
        }
    }
    // Here first and second are pool indices already and need no pool_of. This list has its own
    // limit and its own count, separate from the pairs of runs above.
    if (!contents.pooled_comparisons.empty()) {
        const bool all_shown = contents.pooled_comparisons.size() <= summary_pairs_shown;
        std::size_t significant = 0;
        for (const pooled_comparison &pair : contents.pooled_comparisons)
            significant += pair.adjusted_p < 0.05;
        text +=
            "\npaired instances: " + std::string(wilcoxon_test_name) + " (" + unit +
            " to decide; a censored median above every decided one), p-values Holm-adjusted over " +
            std::to_string(contents.pooled_comparisons.size()) + " pair" +
            (contents.pooled_comparisons.size() == 1 ? "" : "s") +
            (all_shown ? std::string()
                       : "; the " + std::to_string(significant) +
                             " significant after the adjustment (all in --json)") +
            "\n";
        // The condition mirrors the one that was counted for the heading, so the number announced
        // and the lines printed agree.
        for (const pooled_comparison &pair : contents.pooled_comparisons) {
            if (!all_shown && !(pair.adjusted_p < 0.05)) continue;
            text += "  #" + std::to_string(pair.first + 1) + " " +
                    escaped_name(contents.pools[pair.first].label) + "  vs  #" +
                    std::to_string(pair.second + 1) + " " +
                    escaped_name(contents.pools[pair.second].label) + ": " +
                    std::to_string(pair.instances) +
                    " instances, decided (in the median run) by one only " +
                    std::to_string(pair.only_first) + " : " + std::to_string(pair.only_second) +
                    "; W+ " + format("%g", pair.wilcoxon.positive_rank_sum) + ", W- " +
                    format("%g", pair.wilcoxon.negative_rank_sum) + " over " +
                    std::to_string(pair.wilcoxon.nonzero) + " unequal, " +
                    (pair.wilcoxon.exact ? "exact " : "normal approximation ") +
                    adjusted_text(pair.wilcoxon.p_value, pair.adjusted_p) + "\n";
        }
    }
    return text + "\n";
}

// ---- JSON ----

template <typename Number>
ordered run_length_json(const run_length_statistics<Number> &lengths) {
    // The percents become the object's keys as text, for example "50", and ordered_json keeps them
    // in the order of reported_percents.
    ordered quantiles;
    for (std::size_t i = 0; i < reported_percents.size(); ++i)
        quantiles[std::to_string(reported_percents[i])] =
            zoq_evaluation::number_or_null(lengths.quantiles[i]);
    ordered made;
    made["runs"] = lengths.runs;
    made["solved"] = lengths.solved;
    // Censored runs are not stored but derived: 20 runs with 14 solved give 6.
    made["censored"] = lengths.runs - lengths.solved;
    made["mean"] = zoq_evaluation::number_or_null(lengths.mean);
    made["standard_deviation"] = zoq_evaluation::number_or_null(lengths.standard_deviation);
    made["min"] = zoq_evaluation::number_or_null(lengths.min);
    made["max"] = zoq_evaluation::number_or_null(lengths.max);
    made["quantiles"] = quantiles;
    made["expected_with_restarts"] = zoq_evaluation::number_or_null(lengths.expected_with_restarts);
    return made;
}

// Adds to an entry the caller has begun, so the caller's fields come first in the output.
// Configurations, single instances and pools all pass through here and thus share the same field
// names.
void add_run_summary(ordered &entry, const run_summary &summary) {
    entry["runs"] = summary.recorded;
    entry["statuses"] = summary.statuses;
    // Both branches of the conditional must have the type ordered, which is why the null is
    // wrapped as well.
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

// The JSON counterpart of configuration_section, with names left unescaped because the JSON writer
// does its own escaping.
ordered configuration_json(const report_contents &contents, std::size_t i) {
    const configuration &each = contents.set.configurations[i];
    const configuration_summary &summary = contents.summaries[i];
    ordered entry;
    entry["label"] = summary.label;
    entry["instance"] = each.instance;
    // A missing hash leaves the field out altogether, whereas a missing plug-in path below is
    // written as null. Readers must allow for both forms.
    if (each.instance_hash) entry["instance_hash"] = *each.instance_hash;
    entry["configuration"] = each.identity;
    entry["name"] = each.name;
    entry["plugin"] = each.plugin.empty() ? ordered(nullptr) : ordered(each.plugin);
    entry["files"] = each.files;
    entry["planned"] = each.planned;
    entry["missing"] = summary.missing;
    add_run_summary(entry, summary);
    // The swept key becomes a field name of its own, beside the fixed ones, so a range can be
    // plotted from these entries without looking into the configuration.
    if (each.swept_key) entry[*each.swept_key] = each.swept_value;
    return entry;
}

// Writes one pool with its members and its joined figures. The caller passes pools of more than
// one instance, since a single one would repeat its configuration's entry.
ordered instance_set_json(const instance_pool &pool) {
    ordered instances = ordered::array();
    for (const instance_summary &each : pool.instances) {
        // The configuration is an index from 0 into the report's configurations array; index 0 is
        // what the text report calls configuration 1.
        ordered entry = {{"instance", each.instance}, {"configuration", each.configuration}};
        add_run_summary(entry, each.runs);
        instances.push_back(entry);
    }
    ordered pooled;
    add_run_summary(pooled, pool.pooled);
    // A braced list in which each element is a string and a value becomes a JSON object, not an
    // array of pairs.
    return {{"label", pool.label},
            {"configurations", pool.configurations},
            {"instances", instances},
            {"pooled", pooled}};
}

ordered comparison_json(const comparison &pair, const adjusted_comparison &adjusted, measure by) {
    // Stays null when there was no test, so the field is present in every comparison.
    ordered log_rank = nullptr;
    if (pair.log_rank)
        log_rank = {{"test", log_rank_test_name(by)},
                    {"holm_adjusted_p", adjusted.log_rank},
                    {"runs", pair.fuel_paired},
                    {"observed_first", pair.log_rank->observed_first},
                    {"expected_first", pair.log_rank->expected_first},
                    {"chi_square", pair.log_rank->chi_square},
                    {"p_value", pair.log_rank->p_value},
                    {"significant", pair.log_rank->p_value < 0.05}};
    // The significant flags of the log-rank and sign tests judge the raw p-values. A reader who
    // wants the verdict over the whole family has to compare holm_adjusted_p instead.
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
            {"holm_adjusted_p", adjusted.mcnemar},
            {"log_rank", log_rank},
            {"sign_test",
             {{"test", sign_test_name(by)},
              {"holm_adjusted_p", adjusted.sign},
              {"runs", pair.fuel_paired},
              {"first_faster", pair.first_faster},
              {"second_faster", pair.second_faster},
              {"ties", pair.ties},
              {"p_value", pair.sign_p_value},
              {"significant", pair.sign_p_value < 0.05}}}};
}

}  // namespace

// Fills the report in dependent steps: the pools need the summaries, the split of the comparisons
// needs the pools, and the adjustment needs the split. Moving a step up would let it read empty
// vectors.
report_contents contents_of(const results_set &set, measure by) {
    // The values are matched to the members by position, and the empty braces stand for what is
    // filled in below. A member added to report_contents or moved within it needs the same change
    // here.
    report_contents contents{set, by, summarize(set), {}, compare(set, by), {}, {}, {}, {}, {}};
    contents.pools = pool_instances(set, contents.summaries);
    // Builds the reverse of each pool's configuration list. pool_instances puts each configuration
    // into exactly one pool, so no entry keeps its initial zero by accident.
    contents.pool_of.resize(set.configurations.size());
    for (std::size_t pool = 0; pool < contents.pools.size(); ++pool)
        for (std::size_t index : contents.pools[pool].configurations)
            contents.pool_of[index] = pool;
    // families[1] takes the summary's pairs and families[0] the others, with the flag itself as
    // the index. They are kept apart because a Holm adjustment grows with the number of tests, and
    // pairs within large instance sets would otherwise weaken those of the summary.
    std::vector<comparison> families[2];
    for (const comparison &pair : contents.comparisons) {
        // A single pair member from a larger instance set is enough to keep the pair out of the
        // summary, where the pools are compared as wholes instead.
        const bool summary = contents.pools[contents.pool_of[pair.first]].instances.size() == 1 &&
                             contents.pools[contents.pool_of[pair.second]].instances.size() == 1;
        contents.in_summary.push_back(summary);
        families[summary].push_back(pair);
    }
    const std::vector<adjusted_comparison> adjusted[2] = {holm_adjusted(families[0]),
                                                          holm_adjusted(families[1])};
    // Merges the two adjusted lists back into the order of the comparisons, with a counter for
    // each. Flags 1, 0, 1 take adjusted[1][0], adjusted[0][0] and adjusted[1][1]. This relies on
    // holm_adjusted returning one result per pair in the order given.
    std::size_t taken[2] = {0, 0};
    for (bool summary : contents.in_summary)
        contents.adjusted.push_back(adjusted[summary][taken[summary]++]);
    contents.scores = score_lines(set, contents.pools, by);
    contents.pooled_comparisons = compare_pools(set, contents.pools, by);
    return contents;
}

// Without details the text ends after the summary and a hint at the option. With them the sections
// follow by kind, numbered the same way throughout.
std::string text_report(const report_contents &contents, bool details) {
    std::string text = summary_section(contents);
    if (!details)
        return text +
               "(--details: a section per configuration, instance set, comparison and range)\n";
    for (std::size_t i = 0; i < contents.set.configurations.size(); ++i)
        text += configuration_section(contents, i);
    // A pool of one is passed over because its configuration section has already given the same
    // figures.
    for (const instance_pool &pool : contents.pools)
        if (pool.instances.size() > 1) text += instance_set_section(pool, contents.by);
    for (std::size_t i = 0; i < contents.comparisons.size(); ++i)
        text += comparison_section(contents.comparisons[i], contents.adjusted[i],
                                   contents.in_summary[i], contents.by);
    for (const std::vector<std::size_t> &members : contents.set.sweeps)
        text += sweep_section(contents, members);
    return text;
}

// Writes the figures unrounded and the lists unthinned: pairs that the text summary leaves out
// past its limit are all here.
std::string json_report(const report_contents &contents) {
    ordered report;
    report["measure"] = measure_name(contents.by);
    report["summary"] = ordered::array();
    // The pool field counts from 0, so it is one less than the # number in the text report. The
    // configurations field leads from there to the entries of the configurations array.
    for (const score_line &score : contents.scores)
        report["summary"].push_back(
            {{"rank", score.rank},
             {"pool", score.pool},
             {"label", contents.pools[score.pool].label},
             {"configurations", contents.pools[score.pool].configurations},
             {"runs", score.runs},
             {"solved", score.solved},
             {"decided", score.decided},
             {"wilson_95", score.solved_interval ? ordered::array({score.solved_interval->low,
                                                                   score.solved_interval->high})
                                                 : ordered(nullptr)},
             {"median", zoq_evaluation::number_or_null(score.median)},
             {"cap", zoq_evaluation::number_or_null(score.cap)},
             {"par2", zoq_evaluation::number_or_null(score.par2)},
             {"par10", zoq_evaluation::number_or_null(score.par10)},
             {"failures", score.failures}});
    report["configurations"] = ordered::array();
    for (std::size_t i = 0; i < contents.set.configurations.size(); ++i)
        report["configurations"].push_back(configuration_json(contents, i));
    report["instance_sets"] = ordered::array();
    // Pools of one are left out here, so a pool index from the summary is not a position in
    // instance_sets; match by label or by configurations.
    for (const instance_pool &pool : contents.pools)
        if (pool.instances.size() > 1) report["instance_sets"].push_back(instance_set_json(pool));
    report["comparisons"] = ordered::array();
    for (std::size_t i = 0; i < contents.comparisons.size(); ++i)
        report["comparisons"].push_back(
            comparison_json(contents.comparisons[i], contents.adjusted[i], contents.by));
    report["pooled_comparisons"] = ordered::array();
    // These first and second values index pools, whereas those under comparisons index
    // configurations.
    for (const pooled_comparison &pair : contents.pooled_comparisons)
        report["pooled_comparisons"].push_back(
            {{"first", pair.first},
             {"second", pair.second},
             {"instances", pair.instances},
             {"only_first", pair.only_first},
             {"only_second", pair.only_second},
             {"test", wilcoxon_test_name},
             {"nonzero", pair.wilcoxon.nonzero},
             {"positive_rank_sum", pair.wilcoxon.positive_rank_sum},
             {"negative_rank_sum", pair.wilcoxon.negative_rank_sum},
             {"exact", pair.wilcoxon.exact},
             {"p_value", pair.wilcoxon.p_value},
             {"holm_adjusted_p", pair.adjusted_p}});
    report["sweeps"] = ordered::array();
    // The key is read from the first member, as in sweep_section, so each sweep must have at least
    // one.
    for (const std::vector<std::size_t> &members : contents.set.sweeps)
        report["sweeps"].push_back(
            {{"key", *contents.set.configurations[members.front()].swept_key},
             {"label", sweep_label(contents.set, contents.summaries, members)},
             {"configurations", members}});
    // A path from the command line need not be UTF-8.
    return report.dump(2, ' ', false, ordered::error_handler_t::replace) + "\n";
}

}  // namespace zoq_report
