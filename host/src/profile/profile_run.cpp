#include "profile/profile_run.h"

#include <stdexcept>

namespace zoq_host {

profile_run profile_isolated(const std::string &plugin_path, const solve_request &request) {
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
