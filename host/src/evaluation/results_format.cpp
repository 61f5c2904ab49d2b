/*
 * Converts an evaluation's configuration and its runs to the JSON lines of a results file, and
 * reads them back with strict checks. A configuration has to be read before its rows, because a
 * row is checked against the record made from it: the run count, the shard, the base seed and the
 * tracks or instances, called units here. Values that can be derived again, such as a run's seed,
 * are recomputed and compared instead of being taken from the file. What a reader refuses is
 * raised as input_error with the place in its message. Paths go through one pair of functions in
 * both directions, so that bytes JSON cannot hold survive the round trip.
 */
#include "evaluation/results_format.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "evaluation/content_hash.h"
#include "evaluation/external_run.h"
#include "evaluation/run_seeds.h"
#include "evaluation/solver_command.h"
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
// Kept signed, as the counters are; a count of 9223372036854775808, one more than this, is refused
// on reading.
constexpr std::int64_t largest_count = std::numeric_limits<std::int64_t>::max();

// A counter's value in the signed 64 bits it is kept in: a value beyond
// them would come back as a negative number.
bool is_counter(const nlohmann::json &value, bool signed_counter) {
    // The JSON parser stores a non-negative integer as unsigned, so those are settled here by the
    // upper bound alone. A negative one falls through to the next line, where it passes for a
    // signed counter only. A number too large for 64 bits is parsed as floating point and fails
    // both tests.
    if (value.is_number_unsigned()) return value.get<std::uint64_t>() <= largest_count;
    return value.is_number_integer() && (signed_counter || value.get<std::int64_t>() >= 0);
}

// Whole numbers pass as well as fractions, and so does zero. A null fails, which lets callers hand
// in the result of field() for a missing key.
bool is_seconds(const nlohmann::json &value) {
    return value.is_number() && std::isfinite(value.get<double>()) && value.get<double>() >= 0;
}

// Expects a value that is null or has passed is_counter: get() would throw on a text and wrap a
// number beyond the signed range.
std::optional<std::int64_t> count_or_null(const nlohmann::json &value) {
    if (value.is_null()) return std::nullopt;
    return value.get<std::int64_t>();
}

// The names allowed depend on who ran: an external solver's run has a list of its own, and a
// plug-in's run uses the names of solve_status, plus one more from version 3 on.
bool is_status(const std::string &name, const configuration_record &configuration) {
    if (configuration.external())
        return std::any_of(std::begin(external_statuses), std::end(external_statuses),
                           [&](const char *status) { return name == status; });
    // From version 3 on, a plug-in's run on a formula that unit
    // propagation refutes.
    if (configuration.version >= 3 && name == unsatisfiable_status) return true;
    return std::any_of(
        std::begin(zoq_host::all_statuses), std::end(zoq_host::all_statuses),
        [&](zoq_host::solve_status status) { return name == zoq_host::status_name(status); });
}

// {seed}'s number for a row's seed text.
nlohmann::json solver_seed_of(const std::string &seed) {
    // Derived from the seed text again, so a reader can compare it with the number a row records.
    return solver_seed(zoq_host::parse_seed(seed));
}

// Returns a shared null for a missing key, so that one type test covers both a missing and a
// mistyped value. Indexing a const JSON object with operator[] requires the key to exist, which is
// why find is used. Where a recorded null is allowed but a missing key is not, the caller also has
// to ask contains().
const nlohmann::json &field(const nlohmann::json &object, const char *key) {
    static const nlohmann::json absent;
    const auto found = object.find(key);
    return found == object.end() ? absent : *found;
}

}  // namespace

// Keys that do not apply are written as null instead of being left out, because read_configuration
// insists on their presence. Of "track" and "instances" one is null and the other is not, and the
// same holds for "plugin" and "solver"; the reader tells the kinds of evaluation apart by this.
nlohmann::ordered_json configuration_line(const evaluation_config &config) {
    const auto text_or_null = [](const std::string &text) {
        return text.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(text);
    };
    const bool external = config.solver.has_value();
    nlohmann::ordered_json line;
    line[configuration_marker] = results_format_version;
    line["track"] = config.track ? nlohmann::ordered_json(config.track->text) : nullptr;
    if (config.track) {
        line["instances"] = nullptr;
    } else {
        line["instances"] = nlohmann::ordered_json::array();
        for (const instance_entry &instance : config.instances) {
            nlohmann::ordered_json entry;
            put_path(entry, "path", instance.path);
            entry["hash"] = instance.hash;
            line["instances"].push_back(std::move(entry));
        }
    }
    line["seed"] = zoq_host::seed_text(config.base_seed);
    line["seed_given"] = text_or_null(config.seed_given);
    line["seed_derivation"] = seed_derivation_name;
    line["runs"] = config.runs;
    line["fuel"] = external ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(config.fuel);
    line["hyperparameters"] = nullptr;
    // A text longer than the bound is left null here and is represented by its hash alone. A
    // shorter one is stored as parsed JSON, or as a plain string when it does not parse.
    if (config.hyperparameters && config.hyperparameters->size() <= max_clear_hyperparameters) {
        const nlohmann::ordered_json parsed =
            nlohmann::ordered_json::parse(*config.hyperparameters, nullptr, false);
        line["hyperparameters"] =
            parsed.is_discarded() ? nlohmann::ordered_json(*config.hyperparameters) : parsed;
    }
    // The hash covers the exact text, so two spellings of one object, differing in a space for
    // instance, have different hashes.
    line["hyperparameters_hash"] =
        config.hyperparameters ? nlohmann::ordered_json(content_hash(*config.hyperparameters))
                               : nullptr;
    line["sweep_point"] =
        config.sweep_point ? *config.sweep_point : nlohmann::ordered_json(nullptr);
    // A limit that is in force but not marked as recorded is written as null, just as if there
    // were none.
    line["memory_limit"] = config.limits.memory_bytes && config.limits.memory_recorded
                               ? nlohmann::ordered_json(*config.limits.memory_bytes)
                               : nullptr;
    line["time_limit"] = number_or_null(config.limits.seconds);
    if (external) {
        for (const char *key : {"plugin", "plugin_name", "plugin_hash"}) line[key] = nullptr;
        line["solver"] = config.solver->command.text;
        line["solver_name"] = config.solver->name;
        line["solver_hash"] = config.solver->hash;
    } else {
        put_path(line, "plugin", config.plugin);
        line["plugin_name"] = config.plugin_name;
        line["plugin_hash"] = config.plugin_hash;
        for (const char *key : {"solver", "solver_name", "solver_hash"}) line[key] = nullptr;
    }
    line["shard"] = config.shard.text();
    return line;
}

// The position found is the unit number that rows carry. For a set of instances it also indexes
// `instances`, since read_configuration fills both vectors together.
std::optional<std::size_t> configuration_record::unit_of(const std::string &key) const {
    const auto found = std::find(unit_keys.begin(), unit_keys.end(), key);
    if (found == unit_keys.end()) return std::nullopt;
    return static_cast<std::size_t>(found - unit_keys.begin());
}

// Checks go from the outside in: the version, the presence of keys, the type of each value, and
// last the track or instances. `identity` gathers what has to agree between two files of one
// evaluation; the number of runs, the shard and the plug-in's path are not in it, so files that
// differ in those alone have equal identities.
configuration_record read_configuration(const nlohmann::json &line, const std::string &file) {
    const auto bad = [&](const std::string &detail) {
        return input_error("'" + file + "' is not a results file of zoq evaluate: " + detail);
    };
    if (!line.is_object() || !line.contains(configuration_marker))
        throw bad("line 1 is not its configuration line");
    const nlohmann::json &version = line[configuration_marker];
    if (!version.is_number_integer() || version.get<std::int64_t>() < oldest_read_format_version ||
        version.get<std::int64_t>() > results_format_version)
        throw bad("line 1 is a configuration line of format version " + version.dump() +
                  "; this zoq reads versions " + std::to_string(oldest_read_format_version) +
                  " to " + std::to_string(results_format_version));
    configuration_record made;
    // The range was checked on the 64-bit value above, so a huge number cannot turn into a valid
    // version by being narrowed.
    made.version = version.get<int>();
    std::vector<const char *> keys{"track",
                                   "instances",
                                   "seed",
                                   "seed_derivation",
                                   "runs",
                                   "fuel",
                                   "hyperparameters_hash",
                                   "memory_limit",
                                   "time_limit",
                                   "plugin",
                                   "plugin_hash",
                                   "shard"};
    // Demanded from version 3 on only, so that files of older versions can still be read. Code
    // below must not index these keys without testing the version first, or must go through
    // field().
    if (made.version >= 3)
        keys.insert(keys.end(), {"seed_given", "hyperparameters", "sweep_point", "plugin_name",
                                 "solver", "solver_name", "solver_hash"});
    // This loop is what permits the plain line[key] lookups further down, which need the key to
    // exist in a const object.
    for (const char *key : keys)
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
    // Undoes text_or_null of configuration_line. A key that an older version lacks reads as null
    // and so becomes the empty text too.
    const auto text_or_empty = [&](const char *key) {
        const nlohmann::json &value = field(line, key);
        if (!value.is_null() && !value.is_string())
            throw bad("\"" + std::string(key) + "\" is neither null nor a text");
        return value.is_string() ? value.get<std::string>() : std::string();
    };

    // The version test has to come first: in an older file the presence of "solver" was not
    // checked.
    const bool external = made.version >= 3 && !line["solver"].is_null();
    if (!line["runs"].is_number_unsigned() || line["runs"].get<std::uint64_t>() == 0 ||
        line["runs"].get<std::uint64_t>() > max_total_runs)
        throw bad("\"runs\" is not a count from 1 to " + std::to_string(max_total_runs));
    // Run numbers start at 0, so this count is the exclusive upper bound that read_row holds them
    // to.
    made.runs = line["runs"].get<std::uint64_t>();
    if (external) {
        if (!line["solver"].is_string() || !line["solver_name"].is_string())
            throw bad("\"solver\" and \"solver_name\" are not texts");
        if (!is_hash(line["solver_hash"])) throw bad("\"solver_hash\" is not a hash");
        for (const char *key : {"fuel", "plugin", "plugin_name", "plugin_hash"})
            if (!line[key].is_null())
                throw bad("\"" + std::string(key) + "\" is not null for an external solver");
        made.solver = line["solver"].get<std::string>();
        made.solver_name = line["solver_name"].get<std::string>();
        made.solver_hash = line["solver_hash"].get<std::string>();
        // The command text is stored here as well, so `plugin` names what was run for either kind
        // of evaluation.
        made.plugin = *made.solver;
    } else {
        if (!line["fuel"].is_number_integer() ||
            (line["fuel"].is_number_unsigned() &&
             line["fuel"].get<std::uint64_t>() > largest_count))
            throw bad("\"fuel\" is not a fuel budget");
        if (!is_hash(line["plugin_hash"])) throw bad("\"plugin_hash\" is not a hash");
        if (!line["plugin"].is_string()) throw bad("\"plugin\" is not a path");
        if (made.version >= 3 && (!line["solver_name"].is_null() || !line["solver_hash"].is_null()))
            throw bad("a plug-in's configuration names a solver");
        made.plugin = path_at(line, "plugin", "'" + file + "', line 1");
        made.plugin_name = text_or_empty("plugin_name");
    }
    if (!line["hyperparameters_hash"].is_null() && !is_hash(line["hyperparameters_hash"]))
        throw bad("\"hyperparameters_hash\" is neither null nor a hash");
    if (!line["memory_limit"].is_null() && !line["memory_limit"].is_number_unsigned())
        throw bad("\"memory_limit\" is neither null nor a byte count");
    if (!line["time_limit"].is_null() && !is_seconds(line["time_limit"]))
        throw bad("\"time_limit\" is neither null nor a number of seconds");
    made.base_seed = checked("seed", zoq_host::parse_seed);
    // read_row computes the expected seeds by this derivation. A file made with another one would
    // fail there with a misleading message about a single row.
    if (line["seed_derivation"] != seed_derivation_name)
        throw bad("\"seed_derivation\" is not " + std::string(seed_derivation_name) +
                  ", the one this zoq derives the runs' seeds by");
    made.shard = checked("shard", parse_shard);
    made.seed_given = text_or_empty("seed_given");
    // Taken over without a check of its form, since the comparison of evaluations rests on the
    // hash. In an older file both this and the sweep point read as null.
    made.hyperparameters = field(line, "hyperparameters");
    made.sweep_point = field(line, "sweep_point");
    if (!made.sweep_point.is_null() && !made.sweep_point.is_object())
        throw bad("\"sweep_point\" is neither null nor an object");

    // What makes two files' runs the same evaluation's.
    for (const char *key : {"track", "instances", "seed", "seed_derivation", "fuel",
                            "hyperparameters_hash", "memory_limit", "time_limit", "plugin_hash"})
        made.identity[key] = line[key];
    // For an external solver "fuel" and "plugin_hash" are null in every such file, so the command
    // text and the program's hash have to tell evaluations apart.
    if (external) {
        made.identity["solver"] = line["solver"];
        made.identity["solver_hash"] = line["solver_hash"];
    }
    // One text may stand for several tracks. Each becomes a unit under its own canonical text, and
    // a row has to give exactly that text to be matched.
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
            instance_entry instance{path_at(entry, "path", "'" + file + "', line 1"),
                                    entry["hash"].get<std::string>()};
            // Rows find their instance by hash, so two entries with one hash could not be told
            // apart, even under different paths.
            if (made.unit_of(instance.hash))
                throw bad("\"instances\" holds " + instance.hash + " twice");
            made.unit_keys.push_back(instance.hash);
            made.instances.push_back(std::move(instance));
        }
        // The set, not its order or paths, is the evaluation's.
        std::vector<std::string> hashes = made.unit_keys;
        // Sorting a copy gives the lists [b, a] and [a, b] the same identity, while unit_keys
        // keeps the file's order because unit numbers are positions in it. The assignment below
        // replaces the array with paths that the loop above copied.
        std::sort(hashes.begin(), hashes.end());
        made.identity["instances"] = hashes;
    } else {
        throw bad("its configuration line names neither a track nor a set of instances");
    }
    return made;
}

// When the outcome has no counters, the memory figures stay unset and are later written as null,
// which keeps "not measured" apart from a measured zero. The peak of bytes held is taken over
// under the same condition.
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
    // Written as decimal text because many JSON readers keep numbers as doubles, which are exact
    // only up to 2^53: 9007199254740993 would come back as 9007199254740992.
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

// The counterpart of read_row, which sets the rules for missing keys. The solver's seed, the exit
// code and the peak resident memory appear in an external solver's row only, whereas "saves"
// appears in both kinds and is null for an external solver.
nlohmann::ordered_json row_json(const run_record &row) {
    const run_figures &figures = row.figures;
    nlohmann::ordered_json made;
    made["run"] = row.run;
    if (row.track) made["track"] = *row.track;
    if (row.instance) {
        put_path(made, "instance", row.instance->path);
        made["instance_hash"] = row.instance->hash;
    }
    made["seed"] = row.seed;
    if (!figures.plugin_run) made["solver_seed"] = number_or_null(figures.solver_seed);
    made["status"] = figures.status;
    made["satisfied"] = figures.satisfied;
    if (!figures.plugin_run) made["exit_code"] = number_or_null(figures.exit_code);
    made["saves"] = figures.plugin_run ? nlohmann::ordered_json(figures.saves)
                                       : nlohmann::ordered_json(nullptr);
    made["fuel_used"] = number_or_null(figures.fuel_used);
    put_measures(made, figures);
    if (!figures.plugin_run) made["peak_rss_bytes"] = number_or_null(figures.peak_rss_bytes);
    // An empty message is expressed by leaving the key out; the reader refuses an "error" that is
    // null.
    if (!figures.error.empty()) made["error"] = figures.error;
    return made;
}

// Accepts a row only if it could have been written under this configuration. `where` opens each
// message and should name the file and line. Rows are looked at one by one, so noticing that a run
// was recorded before is left to the caller.
run_record read_row(const nlohmann::json &row, const configuration_record &configuration,
                    const std::string &where) {
    const auto refuse = [&](const std::string &detail) {
        return input_error(where + ": " + detail);
    };
    if (!row.is_object()) throw refuse("not a JSON object");
    run_record made;
    const nlohmann::json &run = field(row, "run");
    // With 100 runs the numbers 0 to 99 pass. The bound is tested before the shard and the seed,
    // which are both worked out from the run number.
    if (!run.is_number_unsigned() || run.get<std::uint64_t>() >= configuration.runs)
        throw refuse("\"run\" is not a run number below " + std::to_string(configuration.runs) +
                     ", the evaluation's runs");
    made.run = run.get<std::uint64_t>();
    if (!configuration.shard.holds(made.run))
        throw refuse("run " + std::to_string(made.run) + " is not one of shard " +
                     configuration.shard.text());
    const nlohmann::json &seed = field(row, "seed");
    // The record keeps the computed seed, and the row's own is merely compared with it, so a row
    // moved to another run number is refused.
    made.seed = zoq_host::seed_text(run_seed(configuration.base_seed, made.run));
    if (seed != made.seed)
        throw refuse("\"seed\" is not the seed of run " + std::to_string(made.run));

    if (configuration.sweep) {
        const nlohmann::json &track = field(row, "track");
        const auto unit =
            track.is_string() ? configuration.unit_of(track.get<std::string>()) : std::nullopt;
        if (!unit) throw refuse("\"track\" is not a track of this evaluation");
        // A row belongs to a track or to an instance, not both; the other branch makes the
        // mirrored check.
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
        // The unit was matched by hash alone, so the path kept here is the row's own and may
        // differ from the one in the configuration.
        made.instance = instance_entry{path_at(row, "instance", where), hash.get<std::string>()};
    }

    run_figures &figures = made.figures;
    // Also decides which keys row_json writes if this record is written out again.
    figures.plugin_run = !configuration.external();
    const nlohmann::json &status = field(row, "status");
    if (!status.is_string() || !is_status(status.get<std::string>(), configuration))
        throw refuse("\"status\" is not a status of " + std::string(configuration.external()
                                                                        ? "an external solver's run"
                                                                        : "zoq solve"));
    figures.status = status.get<std::string>();
    const nlohmann::json &satisfied = field(row, "satisfied");
    if (!satisfied.is_boolean()) throw refuse("\"satisfied\" is not true or false");
    figures.satisfied = satisfied.get<bool>();
    const nlohmann::json &saves = field(row, "saves");
    if (configuration.external()) {
        const nlohmann::json &solver_seed = field(row, "solver_seed");
        // The local variable hides the function solver_seed, hence the helper. Equality stands in
        // for a type check as well: a text or null does not equal a number, so get() below meets a
        // number.
        if (solver_seed != solver_seed_of(made.seed))
            throw refuse("\"solver_seed\" is not the {seed} number of run " +
                         std::to_string(made.run));
        figures.solver_seed = solver_seed.get<std::uint32_t>();
        const nlohmann::json &exit_code = field(row, "exit_code");
        // field() gives null for a missing key too, so contains() is needed to tell a recorded
        // null, meaning no exit code, from an incomplete row. An exit status fits one byte, hence
        // the limit of 255.
        if (!row.contains("exit_code") ||
            !(exit_code.is_null() ||
              (exit_code.is_number_integer() && exit_code.get<std::int64_t>() >= 0 &&
               exit_code.get<std::int64_t>() <= 255)))
            throw refuse("\"exit_code\" is neither null nor an exit status");
        if (!exit_code.is_null()) figures.exit_code = exit_code.get<int>();
        const nlohmann::json &peak = field(row, "peak_rss_bytes");
        if (!peak.is_number_unsigned()) throw refuse("\"peak_rss_bytes\" is not a byte count");
        figures.peak_rss_bytes = peak.get<std::uint64_t>();
        // Null is required to be written out, so a row that merely lacks the key is refused as
        // well.
        if (!saves.is_null() || !row.contains("saves"))
            throw refuse("an external solver's row has \"saves\" other than null");
    } else {
        if (!saves.is_number_unsigned()) throw refuse("\"saves\" is not a count");
        figures.saves = saves.get<std::uint64_t>();
    }
    for (const auto &[key, signed_counter] : counter_fields) {
        const nlohmann::json &value = field(row, key);
        if (!row.contains(key) || !(value.is_null() || is_counter(value, signed_counter)))
            throw refuse("\"" + std::string(key) + "\" is neither null nor a " +
                         (signed_counter ? "signed 64-bit number"
                                         : "count from 0 to " + std::to_string(largest_count)));
    }
    // The loop above has shown that these keys exist and hold null or a number in range, which
    // both the plain lookup and count_or_null depend on. A new counter has to be added to
    // counter_fields before it is read here.
    figures.fuel_used = count_or_null(row["fuel_used"]);
    figures.curr_memory_usage = count_or_null(row["curr_memory_usage"]);
    figures.total_memory_usage = count_or_null(row["total_memory_usage"]);
    figures.max_memory_usage = count_or_null(row["max_memory_usage"]);
    figures.peak_bytes_held = count_or_null(row["peak_bytes_held"]);
    const nlohmann::json &signature = field(row, "runtime_signature");
    if (!signature.is_null()) {
        // A signature given as a JSON number is refused even if it would fit, since put_measures
        // writes text.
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
        // A missing key reads as null and fails this test, so the plain lookup after it finds its
        // key.
        if (!is_seconds(field(row, key)))
            throw refuse("\"" + std::string(key) + "\" is not a number of seconds");
        *target = row[key].get<double>();
    }
    const nlohmann::json &error = field(row, "error");
    // A row without the key has no error, but a key that is there has to hold a text: a recorded
    // null enters this branch and is refused.
    if (!error.is_null() || row.contains("error")) {
        if (!error.is_string()) throw refuse("\"error\" is not a text");
        figures.error = error.get<std::string>();
    }
    return made;
}

// Builds the message only; the caller has found the repetition. The row has to come from read_row
// with this same configuration, because its unit number is used as an index without a check.
std::string recorded_twice(const std::string &where, const run_record &row,
                           const configuration_record &configuration) {
    const std::string instance = configuration.sweep
                                     ? " of track " + configuration.unit_keys[row.unit]
                                     : " of instance " + configuration.instances[row.unit].path;
    return where + ": run " + std::to_string(row.run) + instance + " is recorded twice";
}

// The serializer throws type_error on a string that is not valid UTF-8, and that exception is the
// answer; the text it produces is dropped.
bool is_utf8(const std::string &text) {
    try {
        [[maybe_unused]] const std::string checked = nlohmann::json(text).dump();
        return true;
    } catch (const nlohmann::json::type_error &) {
        return false;
    }
}

// The plain key is written in either case. For a path that is not UTF-8 a second key, with
// "_bytes" added to its name, holds the exact bytes in hex, while json_line puts replacement
// characters in the readable one.
void put_path(nlohmann::ordered_json &json, const std::string &key, const std::string &path) {
    json[key] = path;
    if (is_utf8(path)) return;
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char byte : path) {
        // High half first: the byte 0xe9 gives 14 and 9, written as "e9".
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    json[key + "_bytes"] = hex;
}

// Prefers the exact bytes where they were recorded. Otherwise `key` itself has to exist and be a
// text, which the callers check beforehand, as at() and get() would throw the JSON library's own
// exceptions instead of input_error.
std::string path_at(const nlohmann::json &json, const std::string &key, const std::string &where) {
    const auto bytes = json.find(key + "_bytes");
    if (bytes == json.end()) return json.at(key).get<std::string>();
    const auto nibble = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    // "?" is no hex digit: a value that is not a text is refused below.
    const std::string hex = bytes->is_string() ? bytes->get<std::string>() : std::string("?");
    std::string path;
    for (std::size_t at = 0; at < hex.size(); at += 2) {
        // With an odd number of digits the last one has no partner, so `low` is -1 and the text is
        // refused. "c3" gives 12 and 3, joined to the byte 195.
        const int high = nibble(hex[at]), low = at + 1 < hex.size() ? nibble(hex[at + 1]) : -1;
        if (high < 0 || low < 0)
            throw input_error(where + ": \"" + key + "_bytes\" is not lowercase hex digits");
        path += static_cast<char>(high << 4 | low);
    }
    return path;
}

// Without indentation the result is a single line, since a newline inside a string is escaped; the
// file format depends on that. Invalid UTF-8 is replaced instead of raising an exception, so a
// solver's odd output or path cannot stop a row from being written.
std::string json_line(const nlohmann::ordered_json &value) {
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// "/opt/libfoo.so" becomes "foo". The length tests keep the name from becoming empty: "lib.so"
// loses its prefix, and the ".so" that is left stays as it is.
std::string plugin_file_name(const std::string &path) {
    const std::size_t slash = path.find_last_of('/');
    std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    if (name.size() > 3 && name.compare(0, 3, "lib") == 0) name.erase(0, 3);
    if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0)
        name.erase(name.size() - 3);
    return name;
}

}  // namespace zoq_evaluation
