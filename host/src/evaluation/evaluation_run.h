// `zoq evaluate` once its options are checked: open (or resume) the results
// file, run every run of the shard not yet recorded, `jobs` at a time, each
// as one isolated solve, and record each row as it finishes.
#pragma once

#include <string>

#include "evaluation/evaluation_config.h"

namespace zoq_evaluation {

struct evaluation_request {
    evaluation_config config;
    std::string out;
    unsigned jobs = 1;
    bool quiet = false;
};

// The process's exit status: 0 when every run of the shard is recorded,
// 128 + the signal's number when SIGINT or SIGTERM stopped it.  Raises
// zoq_host::input_error (status 2) for bad input, before any run starts
// when the input can be checked up front, and std::runtime_error for a
// failure of the runner itself.
int run_evaluation(const evaluation_request &request);

}  // namespace zoq_evaluation
