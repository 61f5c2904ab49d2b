#include "profile/profile_run.h"

#include <stdexcept>

namespace zoq_host {

namespace {

// Whether the plug-in exports the profile's table, asked of a child that
// loads it and makes one call on the empty instance, as any solve process
// does, so that nothing of the plug-in runs in this process.
bool exports_profile_table(const std::string &plugin_path) {
    const cnf_formula empty;
    solve_request probe;
    probe.formula = &empty;
    probe.fuel_budget = INT64_MAX;
    std::optional<std::string> answer;
    solve_isolated(
        plugin_path, probe,
        [](const plugin_library &plugin) {
            return std::string(plugin.find_symbol(ZOQ_PROFILE_TABLE_SYMBOL) != nullptr ? "yes"
                                                                                       : "no");
        },
        answer);
    // A child that did not get as far as the question fails the solve
    // after it the same way, where the failure is reported.
    return answer != std::optional<std::string>("no");
}

}  // namespace

profile_run profile_isolated(const std::string &plugin_path, const solve_request &request) {
    if (!exports_profile_table(plugin_path))
        throw plugin_load_error(
            plugin_path + ": not a profiling build of the plug-in: it exports no " +
            ZOQ_PROFILE_TABLE_SYMBOL + " (the profiling build is libzoq_profile.so)");
    const after_call_fn read_table = [](const plugin_library &plugin) {
        const auto *table =
            static_cast<const zoq_profile_table *>(plugin.find_symbol(ZOQ_PROFILE_TABLE_SYMBOL));
        if (table == nullptr)
            throw std::runtime_error(
                std::string("the plug-in is not a profiling build: it exports no ") +
                ZOQ_PROFILE_TABLE_SYMBOL);
        return profile_to_wire(read_profile_table(*table));
    };
    std::optional<std::string> collected;
    profile_run run;
    run.outcome = solve_isolated(plugin_path, request, read_table, collected);
    if (collected) run.profile = profile_from_wire(*collected);
    return run;
}

}  // namespace zoq_host
