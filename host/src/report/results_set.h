// The results files a report reads, merged into configurations.
//
// Files belong to one evaluation when their configuration lines agree in
// everything but the shard and the paths (the plug-in and the instance
// file are identified by their hashes, so shards run on machines with
// different checkouts still merge).  A track with a range makes one
// configuration per value.  The same run found twice (a shard given twice,
// overlapping shards) must be the same row but for its seconds; otherwise
// the files disagree and the report refuses them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zoq_report {

// The instance file a row of an instance set names: its path as given and
// its content hash (the hash tells instances apart).  A file evaluation's
// rows leave it to the configuration line, and a track's rows each solve
// an instance of their own.
struct row_instance {
    std::string path, hash;
};
std::optional<row_instance> instance_of_row(const nlohmann::json &row);

struct recorded_run {
    std::optional<row_instance> instance;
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
    // The concrete track of this configuration, or the instance file's path.
    std::string instance;
    std::optional<std::string> swept_key;
    std::uint64_t swept_value = 0;
    std::string plugin;  // the path in the first file read
    std::uint64_t planned = 0;
    std::vector<std::string> files;
    std::map<std::uint64_t, recorded_run> runs;
};

struct results_set {
    std::vector<configuration> configurations;
    // Groups of configuration indices that are one range's values, in order.
    std::vector<std::vector<std::size_t>> sweeps;
};

// Raises zoq_host::input_error naming the file (and line) for anything that
// is not a results file of zoq evaluate, and for files that disagree.  A
// torn last line (a writer still running or killed) is left out, with a
// note on standard error.
results_set read_results(const std::vector<std::string> &paths);

}  // namespace zoq_report
