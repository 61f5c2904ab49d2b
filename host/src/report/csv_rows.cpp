/*
 * Writes the runs of a report as CSV in two passes over the configurations. The first collects the
 * names that occur in rows, identities and ranges, since the columns must be known before the
 * header; the second writes the lines. Header and lines walk the same column vectors in the same
 * order, which keeps the cells under their names, and a field that a run lacks becomes an empty
 * cell.
 */
#include "report/csv_rows.h"

#include <algorithm>
#include <set>

namespace zoq_report {
namespace {

// Fields of the configuration line that say nothing about a run: the
// format's version and the shard of one file (a run may be in several).
constexpr const char *left_out[] = {"zoq_evaluate", "shard"};

// Text without a comma, quote or line break passes unchanged. Otherwise it is wrapped in quotes
// and its own quotes are doubled, so a"b becomes "a""b".
std::string quoted(const std::string &text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string made = "\"";
    for (char c : text) made += c == '"' ? std::string("\"\"") : std::string(1, c);
    return made + "\"";
}

// Numbers and booleans go out as JSON writes them. An array or object is dumped too, and a comma
// in it gets the whole dump quoted into one cell.
std::string field(const nlohmann::json &value) {
    if (value.is_null()) return "";
    if (value.is_string()) return quoted(value.get<std::string>());
    return quoted(value.dump());
}

void add_column(std::vector<std::string> &columns, const std::string &name) {
    if (std::find(columns.begin(), columns.end(), name) == columns.end()) columns.push_back(name);
}

// The fields in the order the results file writes them; fields not listed
// (of a newer format) follow in alphabetical order.
constexpr const char *identity_order[] = {
    "track",        "instance_hash", "seed",   "seed_derivation", "fuel", "hyperparameters_hash",
    "memory_limit", "time_limit",    "plugin", "plugin_hash"};
constexpr const char *row_order[] = {"run",
                                     "track",
                                     "instance",
                                     "instance_hash",
                                     "seed",
                                     "status",
                                     "satisfied",
                                     "saves",
                                     "fuel_used",
                                     "runtime_signature",
                                     "curr_memory_usage",
                                     "total_memory_usage",
                                     "max_memory_usage",
                                     "peak_bytes_held",
                                     "seconds",
                                     "cpu_seconds",
                                     "error"};

template <std::size_t count>
std::vector<std::string> ordered_columns(const std::set<std::string> &present,
                                         const char *const (&order)[count]) {
    std::vector<std::string> made;
    for (const char *name : order)
        if (present.count(name)) made.push_back(name);
    // The set iterates alphabetically and add_column skips the names already placed, so the
    // unlisted ones are appended in that order.
    for (const std::string &name : present) add_column(made, name);
    return made;
}

}  // namespace

std::string csv_rows(const report_contents &contents) {
    const results_set &set = contents.set;
    std::vector<std::string> swept_columns;
    // The plug-in's path comes from the configuration itself and not from its identity, so its
    // column is put in by hand.
    std::set<std::string> row_names, identity_names{"plugin"};
    for (const configuration &each : set.configurations) {
        for (const auto &[run, recorded] : each.runs)
            for (const auto &[key, value] : recorded.row.items()) row_names.insert(key);
        for (const auto &[key, value] : each.identity.items())
            if (std::find(std::begin(left_out), std::end(left_out), key) == std::end(left_out))
                identity_names.insert(key);
        if (each.swept_key) add_column(swept_columns, *each.swept_key);
    }
    const std::vector<std::string> identity_columns =
        ordered_columns(identity_names, identity_order);
    const std::vector<std::string> row_columns = ordered_columns(row_names, row_order);
    const auto identity_name = [&](const std::string &key) {
        // A seed in both the row and the identity would give two columns of one name; the
        // identity's becomes evaluation_seed and the row's keeps its name.
        return row_names.count(key) ? "evaluation_" + key : key;
    };

    // Rows of an instance set name their own instance: the configuration's
    // column would repeat it under the same name.
    const bool instance_column = !row_names.count("instance");
    std::string text = std::string("configuration,label") + (instance_column ? ",instance" : "");
    for (const std::string &key : identity_columns) text += "," + quoted(identity_name(key));
    for (const std::string &key : swept_columns) text += "," + quoted(key);
    for (const std::string &key : row_columns) text += "," + quoted(key);
    text += "\n";
    for (std::size_t index = 0; index < set.configurations.size(); ++index) {
        const configuration &each = set.configurations[index];
        // The cells shared by a configuration's runs are built once. A configuration without runs
        // writes no line.
        std::string prefix = std::to_string(index + 1) + "," +
                             quoted(contents.summaries[index].label) +
                             (instance_column ? "," + quoted(each.instance) : std::string());
        for (const std::string &key : identity_columns)
            prefix += "," + (key == "plugin" ? quoted(each.plugin)
                                             : field(each.identity.value(key, nlohmann::json())));
        // A configuration fills the column of its own range and leaves those of other ranges
        // empty, so the lines keep the same number of cells.
        for (const std::string &key : swept_columns)
            prefix +=
                "," + (each.swept_key && *each.swept_key == key ? std::to_string(each.swept_value)
                                                                : std::string());
        for (const auto &[run, recorded] : each.runs) {
            text += prefix;
            // Rows need not have the same fields: a missing one reads as null and so gives an
            // empty cell.
            for (const std::string &key : row_columns)
                text += "," + field(recorded.row.value(key, nlohmann::json()));
            text += "\n";
        }
    }
    return text;
}

}  // namespace zoq_report
