#include "evaluation/evaluation_config.h"

#include "evaluation/content_hash.h"
#include "evaluation/run_seeds.h"
#include "library/input_error.h"
#include "library/number_text.h"

namespace zoq_evaluation {

shard_choice parse_shard(const std::string &text) {
    const std::size_t slash = text.find('/');
    const auto bad = [&](const std::string &detail) {
        return zoq_host::input_error("invalid --shard '" + text + "': " + detail);
    };
    if (slash == std::string::npos) throw bad("expected K/M, shard K of M");
    const auto index = zoq_host::number_of<std::uint64_t>(std::string_view(text).substr(0, slash));
    const auto count = zoq_host::number_of<std::uint64_t>(std::string_view(text).substr(slash + 1));
    if (!index || !count) throw bad("K and M must be unsigned decimal numbers");
    if (*count == 0 || *index == 0 || *index > *count) throw bad("expected 1 <= K <= M");
    return {*index, *count};
}

nlohmann::ordered_json configuration_line(const evaluation_config &config) {
    nlohmann::ordered_json line;
    line[configuration_marker] = results_format_version;
    line["track"] = config.track ? nlohmann::ordered_json(config.track->text) : nullptr;
    line["file"] = config.file ? nlohmann::ordered_json(*config.file) : nullptr;
    line["file_hash"] = config.file ? nlohmann::ordered_json(config.file_hash) : nullptr;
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
    line["time_limit"] =
        config.limits.seconds ? nlohmann::ordered_json(*config.limits.seconds) : nullptr;
    line["plugin"] = config.plugin;
    line["plugin_hash"] = config.plugin_hash;
    line["shard"] = config.shard.text();
    return line;
}

}  // namespace zoq_evaluation
