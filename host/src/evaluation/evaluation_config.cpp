/*
 * Parses the K/M text of --shard into a shard_choice; "2/8" becomes index 2, count 8, which holds
 * runs 1, 9, 17 and so on.
 */
#include "evaluation/evaluation_config.h"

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
    // shard_choice relies on this: it divides by count and subtracts 1 from index.
    if (*count == 0 || *index == 0 || *index > *count) throw bad("expected 1 <= K <= M");
    return {*index, *count};
}

}  // namespace zoq_evaluation
