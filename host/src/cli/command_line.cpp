/*
 * Registers shared options on CLI11 commands and turns their optional texts into usable values:
 * limits, fuel, seed, instance and plug-in path. Values that cannot be used are raised as
 * input_error, while write_text reports its failure through its return value. An instance goes
 * through choose_instance first, which guarantees the one source that load_instance then relies
 * on. Plug-in paths are looked up relative to the running executable, with the built-in path as
 * the fallback.
 */
#include "command_line.h"

#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstring>

#include "cli/known_plugins.h"
#include "dimacs_reader.h"
#include "input_error.h"
#include "instance_generation.h"
#include "number_text.h"

namespace zoq_cli {

CLI::App &add_command(CLI::App &zoq, const std::string &name, const std::string &description) {
    CLI::App *command = zoq.add_subcommand(name, description);
    command->allow_extras();
    return *command;
}

void add_text_option(CLI::App &command, const std::string &name, std::optional<std::string> &value,
                     const std::string &description) {
    // Giving the option twice is a parse error instead of one value silently replacing the other.
    command.add_option(name, value, description)
        ->multi_option_policy(CLI::MultiOptionPolicy::Throw);
}

void add_instance_options(CLI::App &command, std::optional<std::string> &file,
                          std::optional<std::string> &track, std::optional<std::string> &seed) {
    add_text_option(command, "file", file, "a DIMACS CNF file");
    add_text_option(command, "--track", track,
                    "generate the instance: num_variables=N,clause_ratio_permille=R");
    add_text_option(command, "--seed", seed, "64 hex digits, seed byte 0 first (default all zero)");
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
    // A lone "-" counts as a positional argument, hence the size test. For an option only the name
    // is reported: "--foo=3" gives "--foo", and without an equals sign substr keeps the whole
    // text.
    if (first.size() > 1 && first.front() == '-') {
        const std::size_t equals = first.find('=');
        throw zoq_host::input_error("unknown option " + zoq_host::escaped(first.substr(0, equals)));
    }
    throw zoq_host::input_error(surplus + ": '" + zoq_host::escaped(first) + "'");
}

bool write_text(std::FILE *stream, const std::string &text, const char *what) {
    // Cleared so that a value left by an earlier call is not reported as the cause of this
    // failure.
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    // The flush comes first in the condition so that it runs even after a short write. It is also
    // needed for the result: buffered output can be accepted by fwrite and fail only when it is
    // flushed.
    if (std::fflush(stream) == 0 && written) return true;
    std::fprintf(stderr, "zoq: cannot write %s: %s\n", what,
                 errno != 0 ? std::strerror(errno) : "write error");
    return false;
}

std::uint64_t physical_memory_bytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGE_SIZE);
    // sysconf returns -1 for a value it cannot give, which must not reach the unsigned
    // multiplication.
    if (pages <= 0 || page_size <= 0) return std::uint64_t{1} << 30;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

// A quarter of physical memory, in whole MiB: the plug-in, the host's
// copies and the rest of the machine fit beside one another.
std::uint64_t default_memory_limit() {
    constexpr std::uint64_t mebibyte = std::uint64_t{1} << 20;
    const std::uint64_t quarter = physical_memory_bytes() / 4;
    // Integer division rounds down to a whole MiB: a quarter of 700.5 MiB becomes 700 MiB. Below 1
    // MiB that would give 0, so 1 MiB is the least returned.
    return quarter < mebibyte ? mebibyte : quarter / mebibyte * mebibyte;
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

instance_choice choose_instance(const std::string &command, std::optional<std::string> file,
                                std::optional<std::string> track) {
    // The two are equal both when neither is given and when both are, so one test refuses either
    // case.
    if (track.has_value() == file.has_value())
        throw zoq_host::input_error(command +
                                    " needs either an instance file or --track, not both");
    return {std::move(file), std::move(track)};
}

zoq_host::cnf_formula load_instance(const instance_choice &instance,
                                    const zoq_host::seed_bytes &seed, std::uint64_t memory_limit) {
    // Exactly one member must be set, as choose_instance ensures, because the file is dereferenced
    // without a check. The seed shapes only a generated instance; a file's formula does not depend
    // on it.
    if (instance.track)
        return zoq_host::generate_formula(seed, zoq_host::parse_track(*instance.track),
                                          memory_limit);
    return zoq_host::read_dimacs_file(*instance.file, memory_limit);
}

zoq_host::seed_bytes seed_option(const std::optional<std::string> &text) {
    // The default is written as 64 zero digits and takes the same parser as a given seed.
    return zoq_host::parse_seed(text.value_or(std::string(64, '0')));
}

namespace {

// `file_name` in the build tree of this executable, or `built_in`.
std::string build_tree_file(const std::string &file_name, const char *built_in) {
    // The build puts this executable in <build>/host/ and the plug-ins in
    // <build>/; fall back to the path the build baked in.
    char executable[PATH_MAX];
    // readlink does not add a terminating null, so the string below is built from the returned
    // length.
    const ssize_t length = readlink("/proc/self/exe", executable, sizeof executable - 1);
    if (length > 0) {
        std::string path(executable, static_cast<std::size_t>(length));
        const std::size_t slash = path.rfind('/');
        if (slash != std::string::npos) {
            // For an executable at /b/host/zoq and the file libzoq.so this gives
            // /b/host/../libzoq.so, which is /b/libzoq.so.
            const std::string candidate = path.substr(0, slash) + "/../" + file_name;
            // Only a readable file is chosen; otherwise the caller's fallback path is returned
            // unchecked, and a missing plug-in shows up when it is loaded.
            if (access(candidate.c_str(), R_OK) == 0) return candidate;
        }
    }
    return built_in;
}

}  // namespace

namespace {

// `file_name` beside the build's default plug-in, where the build puts
// every plug-in it makes.
std::string beside_default_plugin(const std::string &file_name) {
    const std::string built_in = ZOQ_DEFAULT_PLUGIN;
    const std::size_t slash = built_in.rfind('/');
    // Keeps the directory with its slash: /b/libzoq.so and other.so give /b/other.so. Without a
    // slash the bare file name is used.
    const std::string beside =
        slash == std::string::npos ? file_name : built_in.substr(0, slash + 1) + file_name;
    return build_tree_file(file_name, beside.c_str());
}

}  // namespace

std::string plugin_path(const std::optional<std::string> &chosen) {
    if (chosen) {
        // A name without a slash that names a known plug-in is that plug-in.
        const known_plugin *plugin =
            chosen->find('/') == std::string::npos ? find_known_plugin(*chosen) : nullptr;
        // Anything that is not a known name is passed on unchanged as a path.
        return plugin != nullptr ? beside_default_plugin(plugin->product_file) : *chosen;
    }
    return build_tree_file("libzoq.so", ZOQ_DEFAULT_PLUGIN);
}

std::string profile_plugin_path(const std::optional<std::string> &chosen) {
    if (chosen) {
        if (chosen->find('/') == std::string::npos) {
            if (const known_plugin *plugin = find_known_plugin(*chosen))
                return beside_default_plugin(plugin->profile_file);
        }
        // A known product's file: the profiling build beside it.
        const known_plugin *plugin = known_plugin_of_file(*chosen);
        const std::size_t slash = chosen->rfind('/');
        // When there is no slash, npos + 1 wraps to 0, so the whole text is compared and the
        // directory prefix is empty. The comparison demands the exact product file name; any other
        // path is returned as given.
        if (plugin != nullptr && chosen->substr(slash + 1) == plugin->product_file)
            return chosen->substr(0, slash + 1) + plugin->profile_file;
        return *chosen;
    }
    return build_tree_file("libzoq_profile.so", ZOQ_DEFAULT_PROFILE_PLUGIN);
}

}  // namespace zoq_cli
