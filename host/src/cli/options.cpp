/*
 * Builds the subcommands' shared options on CLI11 and turns their raw text into values or errors.
 * The add_ functions run while a command is set up and bind each option to an optional string that
 * the parse fills. Later the command's own run calls reject_extras, fuel_option and seed_option on
 * what was stored, so bad text raises zoq_host::input_error there rather than a CLI11 error.
 */
#include "cli/options.h"

#include <map>
#include <vector>

#include "library/input_error.h"
#include "library/number_text.h"

namespace zoq_cli {

CLI::App &add_command(CLI::App &zoq, const std::string &name, const std::string &description) {
    CLI::App *command = zoq.add_subcommand(name, description);
    // Without this, CLI11 would refuse unknown arguments itself and reject_extras would find
    // nothing to name.
    command->allow_extras();
    return *command;
}

namespace {

// The kind of value of each option that is not free text, by name: the
// same option reads the same kind in every command.
const char *value_kind(const std::string &name) {
    // Labels for --help only: nothing here checks a value. Keys must match the name given to
    // add_text_option, dashes included.
    static const std::map<std::string, const char *> kinds = {
        {"--fuel", "INT"},  {"--runs", "UINT"},        {"--jobs", "UINT"},
        {"--top", "UINT"},  {"--time-limit", "FLOAT"}, {"--memory-limit", "SIZE"},
        {"--seed", "SEED"}, {"--shard", "K/M"},
    };
    const auto found = kinds.find(name);
    return found != kinds.end() ? found->second : "TEXT";
}

}  // namespace

CLI::Option *add_text_option(CLI::App &command, const std::string &name,
                             std::optional<std::string> &value, const std::string &description) {
    // CLI11 keeps a reference to `value`, so it must outlive the parse. A repeated option is an
    // error, not a silent override.
    return command.add_option(name, value, description)
        ->multi_option_policy(CLI::MultiOptionPolicy::Throw)
        ->type_name(value_kind(name));
}

void add_instance_options(CLI::App &command, std::optional<std::string> &file,
                          std::optional<std::string> &track, std::optional<std::string> &seed) {
    add_text_option(command, "file", file,
                    "a DIMACS CNF file, plain or compressed (gzip, xz, bzip2); - for standard "
                    "input");
    add_text_option(command, "--track", track,
                    "generate the instance: num_variables=N,clause_ratio_permille=R");
    add_text_option(command, "--seed", seed, seed_option_description);
}

void add_hyperparameters_option(CLI::App &command, std::optional<std::string> &text) {
    add_text_option(
        command, "--hyperparameters", text,
        "the hyperparameter text (JSON), or @FILE for the bytes of FILE (@- standard input)");
}

void reject_extras(const CLI::App &command, const std::string &surplus) {
    const std::vector<std::string> extras = command.remaining();
    if (extras.empty()) return;
    const std::string &first = extras.front();
    // A lone "-" means standard input, so it counts as a positional argument.
    if (first.size() > 1 && first.front() == '-') {
        // Cuts off an attached value: "--foo=3" is reported as "--foo". Without '=', find gives
        // npos and substr keeps the whole text.
        const std::size_t equals = first.find('=');
        throw zoq_host::input_error("unknown option " + zoq_host::escaped(first.substr(0, equals)));
    }
    throw zoq_host::input_error(surplus + ": '" + zoq_host::escaped(first) + "'");
}

std::int64_t fuel_option(const std::optional<std::string> &given) {
    if (!given) return default_fuel_budget;
    const std::string &text = *given;
    const auto fuel = zoq_host::number_of<std::int64_t>(text);
    if (!fuel)
        throw zoq_host::input_error("invalid --fuel '" + zoq_host::escaped(text) +
                                    "': expected a signed 64-bit decimal number");
    return *fuel;
}

zoq_host::seed_bytes seed_option(const std::optional<std::string> &text) {
    return zoq_host::parse_seed(text.value_or(std::string(64, '0')));
}

}  // namespace zoq_cli
