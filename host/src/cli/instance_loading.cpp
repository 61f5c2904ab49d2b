/*
 * Checks that a solving command names one source for its instance, then reads or generates the
 * formula from that source; load_instance relies on the check having been made.
 */
#include "cli/instance_loading.h"

#include <unistd.h>

#include "library/dimacs_reader.h"
#include "library/input_error.h"
#include "library/instance_generation.h"

namespace zoq_cli {

namespace {

constexpr char standard_input[] = "-";

}  // namespace

instance_choice choose_instance(const std::string &command, std::optional<std::string> file,
                                std::optional<std::string> track,
                                const std::optional<std::string> &hyperparameters) {
    // Equal flags mean both were given or neither was; both cases get the same message.
    if (track.has_value() == file.has_value())
        throw zoq_host::input_error(command +
                                    " needs either an instance file or --track, not both");
    // An absent file compares unequal to "-", so --track together with @- passes.
    if (file == standard_input && hyperparameters == "@-")
        throw zoq_host::input_error(
            "the instance (-) and --hyperparameters @- both read standard input: give one of "
            "them as a file");
    return {std::move(file), std::move(track)};
}

zoq_host::cnf_formula load_instance(const instance_choice &instance,
                                    const zoq_host::seed_bytes &seed, std::uint64_t memory_limit) {
    if (instance.track)
        return zoq_host::generate_formula(seed, zoq_host::parse_track(*instance.track),
                                          memory_limit);
    if (instance.file == standard_input)
        return zoq_host::read_dimacs_descriptor(STDIN_FILENO, "standard input", memory_limit);
    // The dereference is valid because choose_instance guarantees a file whenever there is no
    // track.
    return zoq_host::read_dimacs_file(*instance.file, memory_limit);
}

}  // namespace zoq_cli
