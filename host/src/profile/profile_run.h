// One solve on the profiling build of the plug-in, in a child process, and
// the fuel profile it counted.
#pragma once

#include <optional>
#include <string>

#include "library/solve_run.h"
#include "profile/profile_data.h"

namespace zoq_host {

struct profile_run {
    solve_outcome outcome;
    // Absent when the solve process did not return from the call.
    std::optional<fuel_profile> profile;
};

// Raises plugin_load_error when the child cannot load the plug-in, and
// when the plug-in has no profile's table (a product build): a first child
// loads it and looks for the table before any solve.
profile_run profile_isolated(const std::string &plugin_path, const solve_request &request);

}  // namespace zoq_host
