#include "report/csv_rows.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "report/configuration_labels.h"
#include "report/printable_text.h"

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

// A text cell: control bytes and bytes that are not UTF-8 escaped
// (printable_text.h), and a cell that a spreadsheet would run as a formula
// (one starting with =, +, -, @, a tab or a carriage return) neutralised
// with a leading apostrophe, as OWASP advises against formula injection.
std::string text_cell(const std::string &text) {
    const bool formula =
        !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
    return quoted((formula ? "'" : "") + printable(text));
}

// A seed as a cell: 0x and its 64 hex digits, so that pandas and
// spreadsheets keep it text (all digits, it would read as a number, and an
// all-zero seed as 0).
std::string seed_cell(const nlohmann::json &value) {
    if (!value.is_string()) return "";
    return text_cell("0x" + value.get<std::string>());
}

// A cell of a JSON value: a number as written, a text as text_cell, any
// other value as its JSON text.
std::string field(const nlohmann::json &value) {
    if (value.is_null()) return "";
    if (value.is_string()) return text_cell(value.get<std::string>());
    if (value.is_number() || value.is_boolean()) return value.dump();
    return text_cell(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::string cell(const std::string &column, const nlohmann::json &value) {
    return column == "seed" ? seed_cell(value) : field(value);
}

void add_column(std::vector<std::string> &columns, const std::string &name) {
    if (std::find(columns.begin(), columns.end(), name) == columns.end()) columns.push_back(name);
}

// The fields in the order the results file writes them; fields not listed
// (of a newer format) follow in alphabetical order.
constexpr const char *identity_order[] = {"plugin",
                                          "plugin_file",
                                          "track",
                                          "num_variables",
                                          "clause_ratio_permille",
                                          "instance_hash",
                                          "seed",
                                          "seed_derivation",
                                          "fuel",
                                          "hyperparameters",
                                          "hyperparameters_hash",
                                          "memory_limit",
                                          "time_limit",
                                          "plugin_hash",
                                          "solver",
                                          "solver_hash"};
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
    // The configuration's columns: the identity's fields, the name (for a
    // plug-in or an external solver) as "plugin" and the plug-in's path as
    // "plugin_file", the track's values, and a column per hyperparameter.
    std::set<std::string> row_names, identity_names{"plugin", "plugin_file"};
    std::vector<std::string> hyperparameter_keys;
    for (const configuration &each : set.configurations) {
        for (const auto &[run, recorded] : each.runs)
            for (const auto &[key, value] : recorded.row.items()) row_names.insert(key);
        for (const auto &[key, value] : each.identity.items())
            if (std::find(std::begin(left_out), std::end(left_out), key) == std::end(left_out))
                identity_names.insert(key);
        const auto values = each.identity.find("hyperparameters");
        if (values != each.identity.end() && values->is_object())
            for (const auto &[key, value] : values->items()) add_column(hyperparameter_keys, key);
    }
    // Empty for a file of instances.
    identity_names.insert({"num_variables", "clause_ratio_permille"});
    identity_names.erase("solver_name");  // the "plugin" column holds it
    const std::vector<std::string> identity_columns =
        ordered_columns(identity_names, identity_order);
    const std::vector<std::string> row_columns = ordered_columns(row_names, row_order);
    const auto identity_name = [&](const std::string &key) {
        return row_names.count(key) ? "evaluation_" + key : key;
    };
    // A hyperparameter's column has its key's name, unless another column
    // has it.
    const auto hyperparameter_name = [&](const std::string &key) {
        const bool taken = row_names.count(key) || identity_names.count(key) ||
                           key == "configuration" || key == "label" || key == "instance";
        return taken ? "hyperparameter_" + key : key;
    };

    // Rows of an instance set name their own instance: the configuration's
    // column would repeat it under the same name.
    const bool instance_column = !row_names.count("instance");
    std::string text = std::string("configuration,label") + (instance_column ? ",instance" : "");
    for (const std::string &key : identity_columns) text += "," + text_cell(identity_name(key));
    for (const std::string &key : hyperparameter_keys)
        text += "," + text_cell(hyperparameter_name(key));
    for (const std::string &key : row_columns) text += "," + text_cell(key);
    text += "\n";
    for (std::size_t index = 0; index < set.configurations.size(); ++index) {
        const configuration &each = set.configurations[index];
        std::string prefix = std::to_string(index + 1) + "," +
                             text_cell(contents.summaries[index].label) +
                             (instance_column ? "," + text_cell(each.instance) : std::string());
        for (const std::string &key : identity_columns) {
            nlohmann::json value = each.identity.value(key, nlohmann::json());
            if (key == "plugin") value = each.name;
            if (key == "plugin_file")
                value = each.plugin.empty() ? nlohmann::json() : nlohmann::json(each.plugin);
            if (key == "num_variables")
                value = each.num_variables ? nlohmann::json(*each.num_variables) : nlohmann::json();
            if (key == "clause_ratio_permille")
                value = each.clause_ratio_permille ? nlohmann::json(*each.clause_ratio_permille)
                                                   : nlohmann::json();
            prefix += "," + cell(key, value);
        }
        for (const std::string &key : hyperparameter_keys)
            prefix += "," + field(configuration_value(each, key).value_or(nlohmann::json()));
        for (const auto &[run, recorded] : each.runs) {
            text += prefix;
            for (const std::string &key : row_columns)
                text += "," + cell(key, recorded.row.value(key, nlohmann::json()));
            text += "\n";
        }
    }
    return text;
}

}  // namespace zoq_report
