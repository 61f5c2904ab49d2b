/*
 * Builds the labels that tell configurations apart and looks up single values by key.
 * `label_parts` lists candidate texts in display order, each a function from a configuration to a
 * string, and keeps those on which the configurations disagree. An empty string means that the
 * part does not apply to that configuration. The kept parts carry a flag for the instance, which
 * `label_text` uses to leave it out when joining them.
 */
#include "report/configuration_labels.h"

#include <filesystem>
#include <functional>

#include "evaluation/content_hash.h"
#include "report/run_measure.h"

namespace zoq_report {
namespace {

// A JSON value as a label shows it: a text without its quotes.
std::string value_text(const nlohmann::json &value) {
    // `dump` would put quotes around a text, so strings are taken out directly; numbers and
    // booleans appear as JSON writes them.
    return value.is_string() ? value.get<std::string>() : value.dump();
}

// Returns a reference without copying: either into the configuration, which must outlive it, or to
// a static null. A missing field and one recorded as null therefore look the same to callers.
const nlohmann::json &identity_field(const configuration &each, const char *key) {
    static const nlohmann::json absent;
    const auto found = each.identity.find(key);
    return found == each.identity.end() ? absent : *found;
}

// The hyperparameter keys any configuration sets, in the order first seen.
std::vector<std::string> hyperparameter_keys(const results_set &set) {
    std::vector<std::string> keys;
    for (const configuration &each : set.configurations) {
        const nlohmann::json &values = identity_field(each, "hyperparameters");
        // Configurations without values in clear add no keys.
        if (!values.is_object()) continue;
        for (const auto &[key, value] : values.items())
            if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
    }
    return keys;
}

// One candidate part of a label: its text per configuration (empty:
// nothing to say), shown when the configurations do not all agree on it.
enum class part_kind { name, build, other, hyperparameter_value, hyperparameters_hash, instance };

// `kind` decides when the part is suppressed and whether it names the instance; `text` is called
// again for each check and for the final label.
struct candidate {
    part_kind kind;
    std::function<std::string(const configuration &)> text;
};

// Anything but a string, such as the null of a missing field, gives an empty excerpt.
std::string excerpt(const nlohmann::json &hash) {
    return hash.is_string() ? zoq_evaluation::hash_excerpt(hash.get<std::string>()) : "";
}

// A configuration counts as a track when it has a number of variables; otherwise its instance is
// taken to be a file.
bool is_track(const configuration &each) { return each.num_variables.has_value(); }

}  // namespace

// The fixed keys are tried before the hyperparameters, so a hyperparameter of the same name is
// reached only where the fixed value does not apply.
std::optional<nlohmann::json> configuration_value(const configuration &each,
                                                  const std::string &key) {
    if (key == "plugin" || key == "solver") return nlohmann::json(each.name);
    if (key == "num_variables" && each.num_variables) return nlohmann::json(*each.num_variables);
    if (key == "clause_ratio_permille" && each.clause_ratio_permille)
        return nlohmann::json(*each.clause_ratio_permille);
    // Only the last path component is returned: dir/a.cnf gives a.cnf.
    if (key == "instance" && !is_track(each))
        return nlohmann::json(std::filesystem::path(each.instance).filename().string());
    const nlohmann::json &values = identity_field(each, "hyperparameters");
    // The `contains` check has to come first, because indexing a const JSON object with a missing
    // key is undefined.
    if (values.is_object() && values.contains(key)) return values[key];
    return std::nullopt;
}

std::vector<std::vector<label_part>> label_parts(const results_set &set) {
    std::vector<candidate> candidates;
    const auto name = [](const configuration &each) { return each.name; };
    candidates.push_back({part_kind::name, name});
    // Two builds of one name: their hashes tell them apart.
    candidates.push_back({part_kind::build, [](const configuration &each) {
                              // The name and the space are always there, so this text is never
                              // empty, even without a hash.
                              return each.name + " " +
                                     excerpt(each.external ? identity_field(each, "solver_hash")
                                                           : identity_field(each, "plugin_hash"));
                          }});
    candidates.push_back({part_kind::build, [](const configuration &each) {
                              const nlohmann::json &solver = identity_field(each, "solver");
                              // A configuration without a `solver` string, as a plug-in may be,
                              // gives an empty text and takes no part in this comparison.
                              return solver.is_string() ? solver.get<std::string>() : std::string();
                          }});
    // The key is captured by value because the vector it comes from is gone after the loop, while
    // the candidate is still to be called.
    for (const std::string &key : hyperparameter_keys(set))
        candidates.push_back({part_kind::hyperparameter_value, [key](const configuration &each) {
                                  const std::optional<nlohmann::json> value =
                                      configuration_value(each, key);
                                  // Writing "unset" instead of nothing makes a configuration that
                                  // lacks the key differ from one that sets it.
                                  return key + "=" + (value ? value_text(*value) : "unset");
                              }});
    // Files that record no values in clear (format version 2): the hash.
    candidates.push_back({part_kind::hyperparameters_hash, [](const configuration &each) {
                              const nlohmann::json &hash =
                                  identity_field(each, "hyperparameters_hash");
                              // Having no hash is told in words, so it still differs from a
                              // configuration that has one.
                              return hash.is_string() ? "hyperparameters " + excerpt(hash)
                                                      : std::string("no hyperparameters");
                          }});
    for (const char *key : {"num_variables", "clause_ratio_permille"})
        candidates.push_back(
            {part_kind::instance, [key](const configuration &each) {
                 const std::optional<nlohmann::json> value = configuration_value(each, key);
                 // A configuration without the value, such as one run on a file, gives an empty
                 // text and is passed over.
                 return value ? std::string(key) + "=" + value_text(*value) : std::string();
             }});
    candidates.push_back({part_kind::instance, [](const configuration &each) {
                              // The track test guards the dereference: only for a configuration
                              // that is not a track is the file name sure to be present.
                              return is_track(each)
                                         ? std::string()
                                         : value_text(*configuration_value(each, "instance"));
                          }});
    candidates.push_back({part_kind::other, [](const configuration &each) {
                              // A text shorter than eight characters is shown whole, and a missing
                              // seed reads as "null".
                              return "seed " +
                                     value_text(identity_field(each, "seed")).substr(0, 8) + "...";
                          }});
    // The keys are string literals, so capturing the pointer is enough; the comparisons below go
    // through `std::string` to compare characters and not addresses.
    for (const char *key : {"fuel", "memory_limit", "time_limit", "seed_derivation"})
        candidates.push_back({part_kind::other, [key](const configuration &each) {
                                  const nlohmann::json &value = identity_field(each, key);
                                  // An external solver has no fuel to tell.
                                  if (key == std::string("fuel") && each.external)
                                      return std::string();
                                  if (key == std::string("fuel") && value == unlimited_fuel)
                                      return std::string("fuel unlimited");
                                  // A setting that is missing or null is shown as "none", as in
                                  // "time_limit none", so it can differ from a configuration with
                                  // a limit.
                                  return std::string(key) + " " +
                                         (value.is_null() ? std::string("none")
                                                          : value_text(value));
                              }});

    // Sized up front, so each configuration has an entry at its own index even when no part is
    // shown.
    std::vector<std::vector<label_part>> made(set.configurations.size());
    if (set.configurations.empty()) return made;
    // A part differs when two configurations it applies to (an empty text:
    // it does not) tell it otherwise.
    const auto differs = [&](const std::function<std::string(const configuration &)> &text) {
        std::optional<std::string> first;
        for (const configuration &each : set.configurations) {
            const std::string told = text(each);
            if (told.empty()) continue;
            if (first && told != *first) return true;
            // Overwriting is harmless, as a differing text has already returned. The texts "",
            // "num_variables=50" and "num_variables=100" differ; "" and "num_variables=50" alone
            // do not.
            first = told;
        }
        return false;
    };
    // Worked out before any part is added, since whether the hash is shown depends on all the
    // hyperparameter values together.
    bool values_differ = false;
    for (const candidate &part : candidates)
        values_differ |= part.kind == part_kind::hyperparameter_value && differs(part.text);
    for (const candidate &part : candidates) {
        // A part on which the configurations agree is left out of every label.
        if (!differs(part.text)) continue;
        // A build (its hash, an external solver's command) says something
        // only where the names do not, a hash of hyperparameters only
        // where their values in clear do not.
        if (part.kind == part_kind::build && differs(name)) continue;
        if (part.kind == part_kind::hyperparameters_hash && values_differ) continue;
        // Parts are the outer loop, so every label keeps the order of the candidates, though some
        // labels may have fewer parts.
        for (std::size_t index = 0; index < set.configurations.size(); ++index) {
            const std::string text = part.text(set.configurations[index]);
            if (!text.empty()) made[index].push_back({text, part.kind == part_kind::instance});
        }
    }
    return made;
}

// The separator goes in only once some text is there, so a skipped part leaves no stray comma.
// Parts "a", "num_variables=50" and "fuel 1000" give "a, fuel 1000" without the instance.
std::string label_text(const std::vector<label_part> &parts, bool with_instance,
                       const std::string &fallback) {
    std::string text;
    for (const label_part &part : parts)
        if (with_instance || !part.instance) text += (text.empty() ? "" : ", ") + part.text;
    // The fallback also serves when the only parts were instance parts that have been left out.
    return text.empty() ? fallback : text;
}

}  // namespace zoq_report
