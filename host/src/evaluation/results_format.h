// The results file's format, in one place: the configuration line that
// opens a file, the row each run adds, and the one check of each that
// `zoq evaluate` (writing and resuming) and `zoq report` (merging) share.
//
// Configuration line (format version 3): zoq_evaluate (the format's
// version), track (as written, a range included) or instances (each {path,
// hash}, in run order), seed (64 hex digits), seed_given (--seed as the
// user wrote it, hex or decimal; null when not given), seed_derivation,
// runs, fuel, hyperparameters (the text parsed as JSON, in clear; a text
// that is not JSON as a string; null when none, or when the text is longer
// than max_clear_hyperparameters, which its hash stands for alone),
// hyperparameters_hash,
// sweep_point (the swept keys' values of one point of a --sweep grid, else
// null), memory_limit, time_limit, plugin (its path), plugin_name (its
// short name), plugin_hash, solver (an external solver's command template
// as given), solver_name, solver_hash (of its program's bytes), shard.  A
// configuration runs either a plug-in (solver, solver_name and solver_hash
// null) or an external solver (plugin, plugin_name, plugin_hash and fuel
// null).
//
// Row: run, track (generated instances) or instance and instance_hash (an
// instance set), seed, status, satisfied, saves, fuel_used,
// runtime_signature (a decimal string), curr_memory_usage,
// total_memory_usage, max_memory_usage, peak_bytes_held, seconds,
// cpu_seconds, and error where the status has one.  Counters the host could
// not read (the solve process died) are null.  A plug-in run that reports
// no satisfying assignment on a formula the host's unit propagation
// refutes has status unsatisfiable.  An external solver's row has
// solver_seed (the number given for {seed}) after seed, exit_code (null
// when a signal ended it) after satisfied, the plug-in's counters (saves
// to peak_bytes_held) null, and peak_rss_bytes after cpu_seconds; its
// statuses are those of external_run.h.
//
// Paths are bytes, and JSON strings are UTF-8: a path that is not valid
// UTF-8 is written with U+FFFD in place of each invalid byte, for display,
// and its exact bytes as hex digits in a field beside it named
// KEY_bytes (instances' path_bytes, the line's plugin_bytes, a row's
// instance_bytes), which readers take instead.  A valid path has no such
// field.
//
// Paths and the run count are not part of what an evaluation is: an
// instance or plug-in is its content hash, wherever it lies, and an
// evaluation may grow to more runs (run i's seed depends on i alone).
// Neither are the names and texts shown for a configuration (seed_given,
// plugin_name, solver_name, hyperparameters and sweep_point, which
// hyperparameters_hash covers).  Version 2 files, which lack the fields
// from seed_given to solver_hash, are read as the same evaluations.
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
inline constexpr int results_format_version = 3;
// The oldest version this zoq reads (and resumes, rewriting its line).
inline constexpr int oldest_read_format_version = 2;

// Hyperparameter texts longer than this are recorded by their hash only, so
// that the configuration line stays well within a line's most bytes.
inline constexpr std::size_t max_clear_hyperparameters = 64 << 10;

// A plug-in's run on a formula that the host's unit propagation refutes.
inline constexpr const char *unsatisfiable_status = "unsatisfiable";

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
    int version = results_format_version;
    std::string plugin;  // the path the writer loaded; an external solver's template
    // Version 3 on; empty for files of version 2.
    std::string plugin_name, solver_name, seed_given;
    std::optional<std::string> solver, solver_hash;  // an external solver's
    nlohmann::json hyperparameters, sweep_point;     // null: none
    bool external() const { return solver.has_value(); }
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
    // False for an external solver's run, whose row has no plug-in
    // counters (saves included) and has the three fields below.
    bool plugin_run = true;
    std::optional<std::uint32_t> solver_seed;
    std::optional<int> exit_code;
    std::optional<std::uint64_t> peak_rss_bytes;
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
inline constexpr const char *varying_row_fields[] = {"seconds", "cpu_seconds", "instance",
                                                     "instance_bytes", "peak_rss_bytes"};

// null, or the value.
template <typename Number>
nlohmann::ordered_json number_or_null(const std::optional<Number> &value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

// Puts `path` under `key`, and its bytes under KEY_bytes when it is not
// valid UTF-8; path_at reads it back (raising zoq_host::input_error with
// `where` for a malformed one).
void put_path(nlohmann::ordered_json &json, const std::string &key, const std::string &path);
std::string path_at(const nlohmann::json &json, const std::string &key, const std::string &where);
bool is_utf8(const std::string &text);

// A plug-in file's name without "lib" and ".so" ("libfoo.so" is foo): the
// name of a plug-in that the configuration line does not name.
std::string plugin_file_name(const std::string &path);

// A JSON text on one line; bytes that are not UTF-8 (in a plug-in's error
// message) become U+FFFD instead of making the text invalid.
std::string json_line(const nlohmann::ordered_json &value);

}  // namespace zoq_evaluation
