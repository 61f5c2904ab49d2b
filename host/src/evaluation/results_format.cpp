#include "evaluation/results_format.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "evaluation/content_hash.h"
#include "evaluation/run_seeds.h"
#include "library/input_error.h"
#include "library/number_text.h"

namespace zoq_evaluation {
namespace {

using zoq_host::input_error;

// The counters a row records, and whether they may be negative: the
// plug-in's current bytes go below zero when it releases the text it was
// handed, which it did not allocate itself.
constexpr std::pair<const char *, bool> counter_fields[] = {{"fuel_used", false},
                                                            {"curr_memory_usage", true},
                                                            {"total_memory_usage", false},
                                                            {"max_memory_usage", false},
                                                            {"peak_bytes_held", false}};
constexpr std::int64_t largest_count = std::numeric_limits<std::int64_t>::max();

// A counter's value in the signed 64 bits it is kept in: a value beyond
// them would come back as a negative number.
bool is_counter(const nlohmann::json &value, bool signed_counter) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>() <= largest_count;
    return value.is_number_integer() && (signed_counter || value.get<std::int64_t>() >= 0);
}

bool is_seconds(const nlohmann::json &value) {
    return value.is_number() && std::isfinite(value.get<double>()) && value.get<double>() >= 0;
}

std::optional<std::int64_t> count_or_null(const nlohmann::json &value) {
    if (value.is_null()) return std::nullopt;
    return value.get<std::int64_t>();
}

// Statuses that version 3 adds: an external solver's answers, and a
// formula the host refutes.
constexpr const char *version_3_statuses[] = {"unsatisfiable", "unknown", "wrong_model"};

bool is_status(const std::string &name, int version) {
    if (version >= results_format_version_external &&
        std::find(std::begin(version_3_statuses), std::end(version_3_statuses), name) !=
            std::end(version_3_statuses))
        return true;
    return std::any_of(
        std::begin(zoq_host::all_statuses), std::end(zoq_host::all_statuses),
        [&](zoq_host::solve_status status) { return name == zoq_host::status_name(status); });
}

const nlohmann::json &field(const nlohmann::json &object, const char *key) {
    static const nlohmann::json absent;
    const auto found = object.find(key);
    return found == object.end() ? absent : *found;
}

// A plug-in file's short name: "libfoo.so" is foo.
std::string plugin_file_name(const std::string &path) {
    std::string name =
        path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0)
        name.resize(name.size() - 3);
    if (name.size() > 3 && name.compare(0, 3, "lib") == 0) name.erase(0, 3);
    return name;
}

}  // namespace

nlohmann::ordered_json configuration_line(const evaluation_config &config) {
    nlohmann::ordered_json line;
    line[configuration_marker] = results_format_version;
    line["track"] = config.track ? nlohmann::ordered_json(config.track->text) : nullptr;
    if (config.track) {
        line["instances"] = nullptr;
    } else {
        line["instances"] = nlohmann::ordered_json::array();
        for (const instance_entry &instance : config.instances)
            line["instances"].push_back({{"path", instance.path}, {"hash", instance.hash}});
    }
    line["seed"] = zoq_host::seed_text(config.base_seed);
    line["seed_derivation"] = seed_derivation_name;
    line["runs"] = config.runs;
    line["fuel"] = config.fuel;
    line["hyperparameters_hash"] =
        config.hyperparameters ? nlohmann::ordered_json(content_hash(*config.hyperparameters))
                               : nullptr;
    line["memory_limit"] = config.limits.memory_bytes && config.limits.memory_recorded
                               ? nlohmann::ordered_json(*config.limits.memory_bytes)
                               : nullptr;
    line["time_limit"] = number_or_null(config.limits.seconds);
    line["plugin"] = config.plugin;
    line["plugin_hash"] = config.plugin_hash;
    line["shard"] = config.shard.text();
    return line;
}

std::optional<std::size_t> configuration_record::unit_of(const std::string &key) const {
    const auto found = std::find(unit_keys.begin(), unit_keys.end(), key);
    if (found == unit_keys.end()) return std::nullopt;
    return static_cast<std::size_t>(found - unit_keys.begin());
}

configuration_record read_configuration(const nlohmann::json &line, const std::string &file) {
    const auto bad = [&](const std::string &detail) {
        return input_error("'" + file + "' is not a results file of zoq evaluate: " + detail);
    };
    if (!line.is_object() || !line.contains(configuration_marker))
        throw bad("line 1 is not its configuration line");
    if (line[configuration_marker] != results_format_version &&
        line[configuration_marker] != results_format_version_external)
        throw bad("line 1 is a configuration line of format version " +
                  line[configuration_marker].dump() + "; this zoq reads versions " +
                  std::to_string(results_format_version) + " and " +
                  std::to_string(results_format_version_external));
    const int version = line[configuration_marker].get<int>();
    // Version 3: an external solver's configuration has no plug-in and no
    // fuel; its command, its executable's hash and a short name say what ran.
    const bool external =
        version >= results_format_version_external && field(line, "solver").is_string();
    for (const char *key :
         {"track", "instances", "seed", "seed_derivation", "runs", "fuel", "hyperparameters_hash",
          "memory_limit", "time_limit", "plugin", "plugin_hash", "shard"})
        if (!line.contains(key))
            throw bad("its configuration line lacks \"" + std::string(key) + "\"");
    const auto is_hash = [](const nlohmann::json &value) {
        return value.is_string() && is_content_hash(value.get<std::string>());
    };
    // The evaluation's own checks, in the words of this file.
    const auto checked = [&](const char *key, const auto &parse) {
        if (!line[key].is_string()) throw bad("\"" + std::string(key) + "\" is not a text");
        try {
            return parse(line[key].get<std::string>());
        } catch (const input_error &error) {
            throw bad(error.what());
        }
    };

    configuration_record made;
    if (!line["runs"].is_number_unsigned() || line["runs"].get<std::uint64_t>() == 0 ||
        line["runs"].get<std::uint64_t>() > max_total_runs)
        throw bad("\"runs\" is not a count from 1 to " + std::to_string(max_total_runs));
    made.runs = line["runs"].get<std::uint64_t>();
    if (external ? !line["fuel"].is_null()
                 : !line["fuel"].is_number_integer() ||
                       (line["fuel"].is_number_unsigned() &&
                        line["fuel"].get<std::uint64_t>() > largest_count))
        throw bad(external ? "\"fuel\" of an external solver is not null"
                           : "\"fuel\" is not a fuel budget");
    if (external ? !line["plugin_hash"].is_null() : !is_hash(line["plugin_hash"]))
        throw bad(external ? "\"plugin_hash\" of an external solver is not null"
                           : "\"plugin_hash\" is not a hash");
    if (external && !is_hash(field(line, "solver_hash")))
        throw bad("\"solver_hash\" is not a hash");
    for (const char *key : {"plugin_name", "solver_name", "seed_given"})
        if (!field(line, key).is_null() && !field(line, key).is_string())
            throw bad("\"" + std::string(key) + "\" is neither null nor a text");
    for (const char *key : {"hyperparameters", "sweep_point"})
        if (!field(line, key).is_null() && !field(line, key).is_object())
            throw bad("\"" + std::string(key) + "\" is neither null nor an object");
    if (!line["hyperparameters_hash"].is_null() && !is_hash(line["hyperparameters_hash"]))
        throw bad("\"hyperparameters_hash\" is neither null nor a hash");
    if (!line["memory_limit"].is_null() && !line["memory_limit"].is_number_unsigned())
        throw bad("\"memory_limit\" is neither null nor a byte count");
    if (!line["time_limit"].is_null() && !is_seconds(line["time_limit"]))
        throw bad("\"time_limit\" is neither null nor a number of seconds");
    if (external ? !line["plugin"].is_null() : !line["plugin"].is_string())
        throw bad(external ? "\"plugin\" of an external solver is not null"
                           : "\"plugin\" is not a path");
    made.version = version;
    made.external = external;
    if (!external) made.plugin = line["plugin"].get<std::string>();
    const nlohmann::json &short_name = field(line, external ? "solver_name" : "plugin_name");
    made.name_from_file = !external && !short_name.is_string();
    made.name = short_name.is_string() ? short_name.get<std::string>()
                : external             ? std::string("solver")
                                       : plugin_file_name(made.plugin);
    made.base_seed = checked("seed", zoq_host::parse_seed);
    if (line["seed_derivation"] != seed_derivation_name)
        throw bad("\"seed_derivation\" is not " + std::string(seed_derivation_name) +
                  ", the one this zoq derives the runs' seeds by");
    made.shard = checked("shard", parse_shard);

    made.identity = line;
    // The seed as given is the seed; the plug-in's name follows its path.
    for (const char *key : {"plugin", "runs", "shard", "seed_given", "plugin_name"})
        made.identity.erase(key);
    if (line["track"].is_string() && line["instances"].is_null()) {
        made.track = line["track"].get<std::string>();
        made.sweep = checked("track", parse_track_sweep);
        for (const auto &track : made.sweep->tracks)
            made.unit_keys.push_back(zoq_host::track_text(track));
    } else if (line["track"].is_null() && line["instances"].is_array() &&
               !line["instances"].empty()) {
        for (const nlohmann::json &entry : line["instances"]) {
            if (!entry.is_object() || !field(entry, "path").is_string() ||
                !is_hash(field(entry, "hash")))
                throw bad("\"instances\" holds an entry that is not {\"path\", \"hash\"}");
            instance_entry instance{entry["path"].get<std::string>(),
                                    entry["hash"].get<std::string>()};
            if (made.unit_of(instance.hash))
                throw bad("\"instances\" holds " + instance.hash + " twice");
            made.unit_keys.push_back(instance.hash);
            made.instances.push_back(std::move(instance));
        }
        // The set, not its order or paths, is the evaluation's.
        std::vector<std::string> hashes = made.unit_keys;
        std::sort(hashes.begin(), hashes.end());
        made.identity["instances"] = hashes;
    } else {
        throw bad("its configuration line names neither a track nor a set of instances");
    }
    return made;
}

run_figures figures_of(const zoq_host::solve_outcome &outcome) {
    run_figures figures;
    figures.status = zoq_host::status_name(outcome.status);
    figures.satisfied = outcome.last_save_satisfies();
    figures.saves = outcome.saves.size();
    figures.fuel_used = outcome.fuel_used();
    figures.runtime_signature = outcome.runtime_signature;
    if (outcome.counters) {
        figures.fuel_remaining = outcome.counters->fuel_remaining;
        figures.curr_memory_usage = outcome.counters->curr_memory_usage;
        figures.total_memory_usage = outcome.counters->total_memory_usage;
        figures.max_memory_usage = outcome.counters->max_memory_usage;
        figures.peak_bytes_held = outcome.peak_bytes_held;
    }
    figures.seconds = outcome.seconds;
    figures.cpu_seconds = outcome.cpu_seconds;
    figures.error = outcome.error_message;
    return figures;
}

void put_measures(nlohmann::ordered_json &json, const run_figures &figures) {
    json["runtime_signature"] =
        figures.runtime_signature
            ? nlohmann::ordered_json(std::to_string(*figures.runtime_signature))
            : nlohmann::ordered_json(nullptr);
    json["curr_memory_usage"] = number_or_null(figures.curr_memory_usage);
    json["total_memory_usage"] = number_or_null(figures.total_memory_usage);
    json["max_memory_usage"] = number_or_null(figures.max_memory_usage);
    json["peak_bytes_held"] = number_or_null(figures.peak_bytes_held);
    json["seconds"] = figures.seconds;
    json["cpu_seconds"] = figures.cpu_seconds;
}

nlohmann::ordered_json row_json(const run_record &row) {
    const run_figures &figures = row.figures;
    nlohmann::ordered_json made;
    made["run"] = row.run;
    if (row.track) made["track"] = *row.track;
    if (row.instance) {
        made["instance"] = row.instance->path;
        made["instance_hash"] = row.instance->hash;
    }
    made["seed"] = row.seed;
    made["status"] = figures.status;
    made["satisfied"] = figures.satisfied;
    made["saves"] = figures.saves;
    made["fuel_used"] = number_or_null(figures.fuel_used);
    put_measures(made, figures);
    if (!figures.error.empty()) made["error"] = figures.error;
    return made;
}

run_record read_row(const nlohmann::json &row, const configuration_record &configuration,
                    const std::string &where) {
    const auto refuse = [&](const std::string &detail) {
        return input_error(where + ": " + detail);
    };
    if (!row.is_object()) throw refuse("not a JSON object");
    run_record made;
    const nlohmann::json &run = field(row, "run");
    if (!run.is_number_unsigned() || run.get<std::uint64_t>() >= configuration.runs)
        throw refuse("\"run\" is not a run number below " + std::to_string(configuration.runs) +
                     ", the evaluation's runs");
    made.run = run.get<std::uint64_t>();
    if (!configuration.shard.holds(made.run))
        throw refuse("run " + std::to_string(made.run) + " is not one of shard " +
                     configuration.shard.text());
    const nlohmann::json &seed = field(row, "seed");
    made.seed = zoq_host::seed_text(run_seed(configuration.base_seed, made.run));
    if (seed != made.seed)
        throw refuse("\"seed\" is not the seed of run " + std::to_string(made.run));

    if (configuration.sweep) {
        const nlohmann::json &track = field(row, "track");
        const auto unit =
            track.is_string() ? configuration.unit_of(track.get<std::string>()) : std::nullopt;
        if (!unit) throw refuse("\"track\" is not a track of this evaluation");
        if (row.contains("instance")) throw refuse("a row of a track names an instance");
        made.unit = *unit;
        made.track = track.get<std::string>();
    } else {
        const nlohmann::json &path = field(row, "instance");
        const nlohmann::json &hash = field(row, "instance_hash");
        const auto unit = path.is_string() && hash.is_string()
                              ? configuration.unit_of(hash.get<std::string>())
                              : std::nullopt;
        if (!unit)
            throw refuse(
                "\"instance\" and \"instance_hash\" do not name an instance of this "
                "evaluation");
        if (row.contains("track")) throw refuse("a row of an instance file names a track");
        made.unit = *unit;
        made.instance = instance_entry{path.get<std::string>(), hash.get<std::string>()};
    }

    run_figures &figures = made.figures;
    const nlohmann::json &status = field(row, "status");
    if (!status.is_string() || !is_status(status.get<std::string>(), configuration.version))
        throw refuse("\"status\" is not a status of zoq solve");
    figures.status = status.get<std::string>();
    const nlohmann::json &satisfied = field(row, "satisfied");
    if (!satisfied.is_boolean()) throw refuse("\"satisfied\" is not true or false");
    figures.satisfied = satisfied.get<bool>();
    const nlohmann::json &saves = field(row, "saves");
    // An external solver's row (version 3) has no saves.
    const bool saves_absent = configuration.version >= results_format_version_external &&
                              saves.is_null() && row.contains("saves");
    if (!saves_absent && !saves.is_number_unsigned()) throw refuse("\"saves\" is not a count");
    if (!saves_absent) figures.saves = saves.get<std::uint64_t>();
    for (const auto &[key, signed_counter] : counter_fields) {
        const nlohmann::json &value = field(row, key);
        if (!row.contains(key) || !(value.is_null() || is_counter(value, signed_counter)))
            throw refuse("\"" + std::string(key) + "\" is neither null nor a " +
                         (signed_counter ? "signed 64-bit number"
                                         : "count from 0 to " + std::to_string(largest_count)));
    }
    figures.fuel_used = count_or_null(row["fuel_used"]);
    figures.curr_memory_usage = count_or_null(row["curr_memory_usage"]);
    figures.total_memory_usage = count_or_null(row["total_memory_usage"]);
    figures.max_memory_usage = count_or_null(row["max_memory_usage"]);
    figures.peak_bytes_held = count_or_null(row["peak_bytes_held"]);
    const nlohmann::json &signature = field(row, "runtime_signature");
    if (!signature.is_null()) {
        const auto value = signature.is_string()
                               ? zoq_host::number_of<std::uint64_t>(signature.get<std::string>())
                               : std::nullopt;
        if (!value) throw refuse("\"runtime_signature\" is neither null nor a decimal text");
        figures.runtime_signature = *value;
    } else if (!row.contains("runtime_signature")) {
        throw refuse("a row lacks \"runtime_signature\"");
    }
    for (const auto &[key, target] :
         {std::pair<const char *, double *>{"seconds", &figures.seconds},
          {"cpu_seconds", &figures.cpu_seconds}}) {
        if (!is_seconds(field(row, key)))
            throw refuse("\"" + std::string(key) + "\" is not a number of seconds");
        *target = row[key].get<double>();
    }
    const nlohmann::json &error = field(row, "error");
    if (!error.is_null() || row.contains("error")) {
        if (!error.is_string()) throw refuse("\"error\" is not a text");
        figures.error = error.get<std::string>();
    }
    return made;
}

std::string recorded_twice(const std::string &where, const run_record &row,
                           const configuration_record &configuration) {
    const std::string instance = configuration.sweep
                                     ? " of track " + configuration.unit_keys[row.unit]
                                     : " of instance " + configuration.instances[row.unit].path;
    return where + ": run " + std::to_string(row.run) + instance + " is recorded twice";
}

std::string json_line(const nlohmann::ordered_json &value) {
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace zoq_evaluation
