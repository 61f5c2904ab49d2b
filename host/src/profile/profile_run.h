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

// Raises plugin_load_error when the child cannot load the plug-in; a plug-in
// without the profile's table (a product build) ends the solve process with
// a fault, reported as a crash that names the missing table.
profile_run profile_isolated(const std::string &plugin_path, const solve_request &request);

}  // namespace zoq_host
