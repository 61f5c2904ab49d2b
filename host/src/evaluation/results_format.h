// The results file's format, in one place: the configuration line that
// opens a file, the row each run adds, and the one check of each that
// `zoq evaluate` (writing and resuming) and `zoq report` (merging) share.
//
// Configuration line: zoq_evaluate (the format's version), track (as
// written, a range included) or instances (each {path, hash}, in run
// order), seed, seed_derivation, runs, fuel, hyperparameters_hash,
// memory_limit, time_limit, plugin, plugin_hash, shard.
//
// Row: run, track (generated instances) or instance and instance_hash (an
// instance set), seed, status, satisfied, saves, fuel_used,
// runtime_signature (a decimal string), curr_memory_usage,
// total_memory_usage, max_memory_usage, peak_bytes_held, seconds,
// cpu_seconds, and error where the status has one.  Counters the host could
// not read (the solve process died) are null.
//
// Paths and the run count are not part of what an evaluation is: an
// instance or plug-in is its content hash, wherever it lies, and an
// evaluation may grow to more runs (run i's seed depends on i alone).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "evaluation/evaluation_config.h"
#include "evaluation/track_sweep.h"
#include "library/solve_run.h"
#include "library/text_forms.h"

namespace zoq_evaluation {

// The field every configuration line carries first, with the file format's
// version as its value.
inline constexpr const char *configuration_marker = "zoq_evaluate";
inline constexpr int results_format_version = 2;
// The newer version readers accept besides.  Its configuration line adds
// plugin_name, hyperparameters (in clear), solver, solver_name,
// solver_hash, seed_given and sweep_point; an external solver's line has
// plugin, plugin_hash and fuel null, and its rows have saves and the
// plug-in's counters null, with statuses of their own (unsatisfiable,
// unknown, wrong_model).
inline constexpr int results_format_version_external = 3;

// The configuration line's fields, in the order they are written.
nlohmann::ordered_json configuration_line(const evaluation_config &config);

// A configuration line, read and checked.
struct configuration_record {
    std::optional<std::string> track;  // as written
    std::optional<track_sweep> sweep;  // its values
    std::vector<instance_entry> instances;
    zoq_host::seed_bytes base_seed{};
    std::uint64_t runs = 0;
    shard_choice shard;
    std::string plugin;  // the path the writer loaded; empty for an external solver
    int version = results_format_version;
    // The plug-in's or the external solver's short name (version 3), or the
    // plug-in file's name without "lib" and ".so".
    std::string name;
    bool name_from_file = false;  // the file's name: the line names no plug-in
    bool external = false;        // an external solver's runs: no fuel, no plug-in
    // The line without what may differ between the files of one evaluation
    // (paths, runs, shard), the instances as their hashes: two files hold
    // runs of one evaluation exactly when their identities are equal.
    nlohmann::json identity;
    // What a row names its instance by, one per instance: the sweep's
    // tracks (track_text), or the instances' hashes.
    std::vector<std::string> unit_keys;

    // The unit whose key is `key`, if any.
    std::optional<std::size_t> unit_of(const std::string &key) const;
};

// Raises zoq_host::input_error, naming `file`, when the line is not a
// configuration line of this version of the format.
configuration_record read_configuration(const nlohmann::json &line, const std::string &file);

// What one isolated solve came to, in the fields that rows and
// `zoq solve --json` share.
struct run_figures {
    std::string status;
    bool satisfied = false;
    std::uint64_t saves = 0;
    std::optional<std::int64_t> fuel_used, fuel_remaining;
    std::optional<std::uint64_t> runtime_signature;
    std::optional<std::int64_t> curr_memory_usage, total_memory_usage, max_memory_usage,
        peak_bytes_held;
    double seconds = 0;      // wall-clock
    double cpu_seconds = 0;  // the solve process's CPU time
    std::string error;       // empty: none
};

run_figures figures_of(const zoq_host::solve_outcome &outcome);

// Writes the fields that rows and `zoq solve --json` end with, in order:
// runtime_signature (a decimal string), curr_memory_usage,
// total_memory_usage, max_memory_usage, peak_bytes_held, seconds,
// cpu_seconds.
void put_measures(nlohmann::ordered_json &json, const run_figures &figures);

// One row of the results file.
struct run_record {
    std::uint64_t run = 0;
    std::size_t unit = 0;  // index into the configuration's unit_keys
    std::optional<std::string> track;
    std::optional<instance_entry> instance;  // the path as the writer was given it
    std::string seed;
    run_figures figures;
};

nlohmann::ordered_json row_json(const run_record &row);

// Checks a row against its file's configuration: every field of the right
// type and in range, a run below the runs and of the shard, the seed of
// that run, and an instance of the evaluation.  Raises zoq_host::input_error
// with `where` ("FILE, line N") before its message.
run_record read_row(const nlohmann::json &row, const configuration_record &configuration,
                    const std::string &where);

// The message for a run found twice in one file.
std::string recorded_twice(const std::string &where, const run_record &row,
                           const configuration_record &configuration);

// The fields in which two rows of one run may differ: the times, which
// vary between two solves, and the path the instance was given by.
inline constexpr const char *varying_row_fields[] = {"seconds", "cpu_seconds", "instance"};

// null, or the value.
template <typename Number>
nlohmann::ordered_json number_or_null(const std::optional<Number> &value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

// A JSON text on one line; bytes that are not UTF-8 (in a plug-in's error
// message) become U+FFFD instead of making the text invalid.
std::string json_line(const nlohmann::ordered_json &value);

}  // namespace zoq_evaluation
