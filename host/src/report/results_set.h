// The results files a report reads, merged into configurations.
//
// Files belong to one evaluation when their configuration lines agree in
// everything but the shard, the run count and the paths (the plug-in and
// the instance files are identified by their hashes, so shards run on
// machines with different checkouts still merge, and a grown evaluation
// merges with its earlier copies).  A track with a range makes one
// configuration per value, an instance set one per instance; one instance
// of two evaluations that differ only in their sets is one configuration,
// and so is one track reached by a range and by a single value (the
// configuration's identity holds the concrete track).
// The same run found in two files (a shard given twice, overlapping shards)
// must be the same row but for its times; otherwise the files disagree and
// the report refuses them.  Every row passes the check zoq evaluate makes
// when it resumes (results_format.h), and a run found twice in one file is
// refused.  A run whose UNSATISFIABLE (an external solver's claim, which
// zoq evaluate does not check) another run's model refutes is read with
// the status wrong_unsatisfiable: a wrong answer, not a decision.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zoq_report {

struct recorded_run {
    // The instance as the row names it: its track, or its path as given.
    std::string instance;
    nlohmann::json row;  // as read, for the CSV
    bool satisfied = false;
    std::string status;
    std::optional<std::int64_t> fuel_used;
    std::optional<std::int64_t> max_memory_usage;
    double seconds = 0;
};

struct configuration {
    // The evaluation's configuration line, without shard and paths.
    nlohmann::json identity;
    // The concrete track of this configuration, or the instance file's path
    // (as the first file read names it) with its content hash.
    std::string instance;
    std::optional<std::string> instance_hash;
    std::optional<std::string> swept_key;
    std::uint64_t swept_value = 0;
    // The track's values, for labels, selections and the CSV.
    std::optional<std::uint64_t> num_variables, clause_ratio_permille;
    std::string plugin;           // the path in the first file read; empty for an external solver
    std::string name;             // the plug-in's or external solver's short name
    bool name_from_file = false;  // made from the plug-in file's name (format version 2)
    bool external = false;
    std::uint64_t planned = 0;
    std::vector<std::string> files;
    std::map<std::uint64_t, recorded_run> runs;
};

// What tells two configurations of one group apart, and pairs a pool's
// runs with another's: the instance's content hash, or its track.
std::string instance_key(const configuration &each);

struct results_set {
    std::vector<configuration> configurations;
    // Groups of configuration indices that are one range's values, in order.
    std::vector<std::vector<std::size_t>> sweeps;
    // Groups of configuration indices that are one evaluation's instance
    // set, in the natural order of their paths (uf50-2 before uf50-10).
    std::vector<std::vector<std::size_t>> instance_sets;

    // The configurations that share everything but the instance (a set
    // or a range to pool), and those that share the instance (the same
    // track, or the same content); each group in the natural order of the
    // instances, the groups in the order of their first member.
    std::vector<std::vector<std::size_t>> by_configuration() const;
    std::vector<std::vector<std::size_t>> by_instance() const;

    // The set of the configurations at `kept` (ascending indices), the
    // groups renumbered and those left empty dropped.
    results_set only(const std::vector<std::size_t> &kept) const;
};

inline constexpr const char *wrong_unsatisfiable_status = "wrong_unsatisfiable";

// The results files a report argument names: the file itself, or every
// `*.jsonl` directly inside a directory, in natural order.  Raises
// zoq_host::input_error for a directory without one.
std::vector<std::string> results_files(const std::vector<std::string> &arguments);

// Raises zoq_host::input_error naming the file (and line) for anything that
// is not a results file of zoq evaluate, and for files that disagree.  A
// torn last line (a writer still running or killed) is left out, with a
// note on standard error.
results_set read_results(const std::vector<std::string> &paths);

}  // namespace zoq_report
