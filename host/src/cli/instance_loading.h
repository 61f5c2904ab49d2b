// The one instance a solving command works on: a file or a track.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "library/cnf_formula.h"
#include "library/text_forms.h"

namespace zoq_cli {

// The instance a command solves: a DIMACS file ("-": standard input) or
// --track, exactly one of them (`command` names the command in the message
// when not).  `hyperparameters` is the --hyperparameters value, which may
// not read standard input ("@-") when the instance does.
struct instance_choice {
    std::optional<std::string> file;
    std::optional<std::string> track;
};
instance_choice choose_instance(const std::string &command, std::optional<std::string> file,
                                std::optional<std::string> track,
                                const std::optional<std::string> &hyperparameters);

// The file read (plain or compressed), or the track's instance generated
// from `seed`, held to `memory_limit` bytes.
zoq_host::cnf_formula load_instance(const instance_choice &instance,
                                    const zoq_host::seed_bytes &seed, std::uint64_t memory_limit);

}  // namespace zoq_cli
