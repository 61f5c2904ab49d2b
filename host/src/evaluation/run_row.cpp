/*
 * Flattens one finished solve into the JSON object of its results row; the fields come out in the
 * order they are assigned here, because ordered_json keeps insertion order.
 */
#include "evaluation/run_row.h"

namespace zoq_evaluation {
namespace {

template <typename Number>
nlohmann::ordered_json number_or_null(const std::optional<Number> &value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

}  // namespace

nlohmann::ordered_json run_row(std::uint64_t run, const std::optional<std::string> &track,
                               const zoq_host::seed_bytes &seed,
                               const zoq_host::solve_outcome &outcome) {
    nlohmann::ordered_json row;
    row["run"] = run;
    // Without a track the key is left out altogether, not written as null.
    if (track) row["track"] = *track;
    row["seed"] = zoq_host::seed_text(seed);
    row["status"] = zoq_host::status_name(outcome.status);
    row["satisfied"] = outcome.last_save_satisfies();
    row["saves"] = outcome.saves.size();
    row["fuel_used"] = number_or_null(outcome.fuel_used());
    // Written as text because a 64-bit value above 2^53 would be rounded by readers that hold JSON
    // numbers as doubles.
    row["runtime_signature"] =
        outcome.runtime_signature
            ? nlohmann::ordered_json(std::to_string(*outcome.runtime_signature))
            : nlohmann::ordered_json(nullptr);
    // These stay empty when the outcome has no counters, so the three memory keys are still
    // written, as null.
    std::optional<std::int64_t> current, total, peak;
    if (outcome.counters) {
        current = outcome.counters->curr_memory_usage;
        total = outcome.counters->total_memory_usage;
        peak = outcome.counters->max_memory_usage;
    }
    row["curr_memory_usage"] = number_or_null(current);
    row["total_memory_usage"] = number_or_null(total);
    row["max_memory_usage"] = number_or_null(peak);
    row["seconds"] = outcome.seconds;
    if (!outcome.error_message.empty()) row["error"] = outcome.error_message;
    return row;
}

}  // namespace zoq_evaluation
