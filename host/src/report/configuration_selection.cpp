/*
 * Turns the text of a --select option into a key and a list of JSON values, then cuts a results
 * set down to the configurations that match. parse_selection checks the shape of the text and
 * nothing more; whether the key exists is settled in selected, which has the configurations at
 * hand. Bad input in either step ends in an input_error.
 */
#include "report/configuration_selection.h"

#include <set>

#include "library/input_error.h"
#include "library/text_forms.h"
#include "report/configuration_labels.h"

namespace zoq_report {
namespace {

using zoq_host::escaped;
using zoq_host::input_error;

// The parse reports failure through is_discarded instead of an exception. Null, arrays, objects
// and quoted strings fall through to the plain text: 2.30 becomes the number 2.3, while "abc" with
// its quotes stays a text that includes them.
nlohmann::json value_of(const std::string &text) {
    const nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
    if (!parsed.is_discarded() && (parsed.is_number() || parsed.is_boolean())) return parsed;
    return text;
}

// The keys a configuration can be selected by.
std::set<std::string> keys_of(const configuration &each) {
    std::set<std::string> keys{"plugin", "solver"};
    for (const char *key : {"num_variables", "clause_ratio_permille", "instance"})
        if (configuration_value(each, key)) keys.insert(key);
    const auto values = each.identity.find("hyperparameters");
    if (values != each.identity.end() && values->is_object())
        for (const auto &[key, value] : values->items()) keys.insert(key);
    return keys;
}

}  // namespace

selection parse_selection(const std::string &text) {
    // The first equals sign divides, so a=b=c has the key a and the value b=c.
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == text.size())
        throw input_error("--select takes KEY=VALUE[,VALUE...], not '" + escaped(text) + "'");
    selection made;
    made.key = text.substr(0, equals);
    const std::string values = text.substr(equals + 1);
    for (std::size_t start = 0;;) {
        const std::size_t comma = values.find(',', start);
        // At the last value comma is npos, and the huge count makes substr take the rest. For
        // "1,2" the rounds yield 1 and 2; "1," yields an empty second value and throws.
        const std::string value = values.substr(start, comma - start);
        if (value.empty()) throw input_error("--select '" + escaped(text) + "' has an empty value");
        made.values.push_back(value_of(value));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return made;
}

results_set selected(const results_set &set, const std::vector<selection> &selections) {
    if (selections.empty()) return set;
    // The keys are pooled over all configurations, so a key that some of them lack is accepted
    // here, and those without it are dropped below.
    std::set<std::string> known;
    for (const configuration &each : set.configurations) {
        const std::set<std::string> keys = keys_of(each);
        known.insert(keys.begin(), keys.end());
    }
    for (const selection &each : selections)
        if (!known.count(each.key)) {
            std::string names;
            for (const std::string &key : known)
                names += (names.empty() ? "" : ", ") + escaped(key);
            throw input_error("--select: no configuration has a key '" + escaped(each.key) +
                              "'; the keys are " + names);
        }
    std::vector<std::size_t> kept;
    for (std::size_t index = 0; index < set.configurations.size(); ++index) {
        bool keep = true;
        for (const selection &each : selections) {
            const std::optional<nlohmann::json> value =
                configuration_value(set.configurations[index], each.key);
            bool listed = false;
            for (const nlohmann::json &wanted : each.values) listed |= value && *value == wanted;
            keep = keep && listed;
        }
        if (keep) kept.push_back(index);
    }
    if (kept.empty())
        throw input_error(
            "--select leaves no configuration: no configuration has all the values chosen");
    return set.only(kept);
}

}  // namespace zoq_report
