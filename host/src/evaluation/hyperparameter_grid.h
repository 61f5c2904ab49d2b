// A grid of hyperparameter values, as `zoq evaluate --sweep` takes it:
//
//   --sweep cb=1.8,2.06,2.3 --sweep eps=0.8,0.9
//
// is the product of the keys' values, six points, the first key varying
// slowest.  A value is the JSON scalar it reads as (a number, true, false,
// null), else the text itself as a string.  Each point's hyperparameters
// are the base text (a JSON object, or {} when none is given) with the
// swept keys set to the point's values, and its name the keys and values
// as written, in the order given: "cb=1.8,eps=0.8", the name of the
// point's results file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zoq_evaluation {

struct grid_point {
    std::string name;
    nlohmann::ordered_json values;  // the swept keys with this point's values
    std::string hyperparameters;    // the text handed to the plug-in
};

// Grids with more points than this are refused: every point is a results
// file and an evaluation.
inline constexpr std::uint64_t max_grid_points = 10'000;

// Raises zoq_host::input_error for a malformed --sweep (no KEY=, an empty
// or repeated value, a value holding '/', a key swept twice), a base text
// that is not a JSON object, or too many points.
std::vector<grid_point> sweep_grid(const std::vector<std::string> &sweeps,
                                   const std::optional<std::string> &base);

}  // namespace zoq_evaluation
