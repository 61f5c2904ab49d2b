// What one `zoq evaluate` runs; results_format.h writes it as the
// configuration line of its results file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "evaluation/solver_command.h"
#include "evaluation/track_sweep.h"
#include "library/text_forms.h"

namespace zoq_evaluation {

// --shard K/M: the runs i with i mod M = K - 1.
struct shard_choice {
    std::uint64_t index = 1;  // K, from 1
    std::uint64_t count = 1;  // M

    bool holds(std::uint64_t run) const { return run % count == index - 1; }
    // How many of the runs 0..runs-1 the shard holds.
    std::uint64_t runs_held(std::uint64_t runs) const {
        return index - 1 < runs ? (runs - index) / count + 1 : 0;
    }
    std::string text() const { return std::to_string(index) + "/" + std::to_string(count); }
};

// Raises zoq_host::input_error unless the text is K/M with 1 <= K <= M.
shard_choice parse_shard(const std::string &text);

// The limits a run is held to, as `zoq solve` takes them; absent: none.
struct run_limits {
    std::optional<std::uint64_t> memory_bytes;
    // False when memory_bytes is the machine's default, which the
    // configuration line records as null.
    bool memory_recorded = true;
    std::optional<double> seconds;
};

// An instance file of an evaluation: its path as given, and its content
// hash, which is what identifies it.
struct instance_entry {
    std::string path;
    std::string hash;
    bool operator==(const instance_entry &) const = default;
};

// An external solver run in place of a plug-in.
struct external_solver {
    solver_command command;
    std::string name;  // what reports call it
    std::string hash;  // of the program's bytes when the evaluation started
};

struct evaluation_config {
    std::optional<track_sweep> track;       // a generated instance per run, or
    std::vector<instance_entry> instances;  // instance files, each solved in every run
    zoq_host::seed_bytes base_seed{};
    std::string seed_given;  // --seed as written; empty: not given
    std::uint64_t runs = 0;
    std::int64_t fuel = 0;
    std::optional<std::string> hyperparameters;
    // One point of a --sweep grid: the swept keys and their values.
    std::optional<nlohmann::ordered_json> sweep_point;
    run_limits limits;
    // Either a plug-in (the next four) or an external solver.
    std::string plugin;       // absolute path
    std::string plugin_name;  // its short name
    std::string plugin_hash;  // hash of its bytes
    // Where the runs load those very bytes from (not recorded: a path of
    // this process only); empty: the plug-in's path.
    std::string plugin_load_path;
    std::optional<external_solver> solver;
    shard_choice shard;
};

// Evaluations with more runs (over all values of a range) are refused: the
// runner keeps one bit per run, and the file a row per run.
inline constexpr std::uint64_t max_total_runs = 100'000'000;

}  // namespace zoq_evaluation
