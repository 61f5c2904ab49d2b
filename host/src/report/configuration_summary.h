// What `zoq report` says about each configuration, about instance sets
// (one configuration on several instance files, pooled and per instance),
// and the run-length figures behind both.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "report/configuration_labels.h"
#include "report/results_set.h"
#include "report/run_lengths.h"
#include "report/run_statistics.h"

namespace zoq_report {

// The figures of a group of recorded runs.
struct run_summary {
    std::uint64_t recorded = 0, solved = 0;
    // No run recorded: absent, not zero.
    std::optional<double> solved_fraction;
    std::optional<interval> solved_interval;
    run_length_statistics<std::int64_t> fuel;  // fuel to solve
    run_length_statistics<double> seconds;     // wall-clock seconds to solve
    std::optional<std::int64_t> peak_memory;
    std::map<std::string, std::uint64_t> statuses;
    // The fuel of each solved run whose fuel is known, sorted, and the
    // runs it is a fraction of (for the run-length plot).
    std::vector<std::int64_t> solved_fuel;
    std::uint64_t fuel_runs = 0;
    std::optional<std::int64_t> fuel_budget;  // that ended the unsolved runs
    // The largest fuel any run is known to have used, solved or not.
    std::optional<std::int64_t> fuel_reached;
    // The seconds of each solved run, sorted, and the longest run's.
    std::vector<double> solved_seconds;
    double seconds_reached = 0;
};

run_summary summarize_runs(const std::vector<const recorded_run *> &runs,
                           std::optional<std::int64_t> fuel_budget);

struct configuration_summary : run_summary {
    std::string label;  // what tells it from the others
    std::vector<label_part> label_parts;
    std::uint64_t missing = 0;
};

std::vector<configuration_summary> summarize(const results_set &set);

// The runs of one configuration on one instance.
struct instance_summary {
    std::string instance;  // its path as given (a track: the track)
    std::size_t configuration = 0;
    run_summary runs;
};

// The configurations that agree in everything but the instance file, and
// the runs of an instance set, pooled.  A configuration on one instance
// is a pool of one.
struct instance_pool {
    std::string label;
    std::string configuration_label;  // the label without the instances
    std::vector<std::size_t> configurations;
    std::vector<instance_summary> instances;  // in natural order
    run_summary pooled;
};

std::vector<instance_pool> pool_instances(const results_set &set,
                                          const std::vector<configuration_summary> &summaries);

}  // namespace zoq_report
