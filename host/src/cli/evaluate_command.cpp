// zoq evaluate (synopsis.cpp has its forms and options).
//
// N seeded runs of one configuration on each instance of a track or an
// instance set, each the isolated call `zoq solve` makes, with the same
// limits, recorded as JSON Lines; see evaluation/ for the seeds, the file
// and its format, and the runner.  Standard output stays empty: the
// progress goes to standard error, the results to the file.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/hyperparameter_check.h"
#include "cli/instance_set.h"
#include "cli/machine_facts.h"
#include "cli/options.h"
#include "cli/plugin_paths.h"
#include "cli/text_argument.h"
#include "evaluation/content_hash.h"
#include "evaluation/evaluation_run.h"
#include "evaluation/run_scheduler.h"
#include "library/input_error.h"
#include "library/number_text.h"

namespace zoq_cli {
namespace {

using zoq_host::input_error;

// More workers than this is a typo, not a machine.
constexpr std::uint64_t max_jobs = 4096;

struct evaluate_options {
    std::vector<std::string> instances;
    std::optional<std::string> track, runs, seed, jobs, fuel, hyperparameters, memory_limit,
        time_limit, shard, plugin, out;
    bool quiet = false;
};

// Half of physical memory shared by the J runs at a time: unlike one
// `zoq solve`, J solves hold their memory at once.
std::uint64_t default_memory_limit(unsigned jobs) { return physical_memory_bytes() / 2 / jobs; }

template <typename Number>
Number bounded_number(const std::string &option, const std::string &text, Number low, Number high) {
    const auto value = zoq_host::number_of<Number>(text);
    if (!value || *value < low || *value > high)
        throw input_error("invalid " + option + " '" + text + "': expected a decimal number from " +
                          std::to_string(low) + " to " + std::to_string(high));
    return *value;
}

std::string absolute_path(const std::string &path) {
    return std::filesystem::absolute(path).lexically_normal().string();
}

int run_evaluate(const CLI::App &command, const evaluate_options &options) {
    reject_extras(command, "evaluate takes instance files, directories and @lists");
    if (options.track.has_value() == !options.instances.empty())
        throw input_error("evaluate needs either instance files or --track, not both");
    if (!options.runs) throw input_error("evaluate needs --runs N");
    if (!options.out) throw input_error("evaluate needs --out FILE.jsonl");

    zoq_evaluation::evaluation_request request;
    request.jobs = options.jobs ? static_cast<unsigned>(bounded_number<std::uint64_t>(
                                      "--jobs", *options.jobs, 1, max_jobs))
                                : zoq_evaluation::available_cpus();
    zoq_evaluation::evaluation_config &config = request.config;
    config.limits.memory_bytes = options.memory_limit
                                     ? zoq_host::parse_size(*options.memory_limit, "--memory-limit")
                                     : default_memory_limit(request.jobs);
    // The default depends on the machine and on --jobs, neither of which
    // is the evaluation's: it is recorded as null, so that a resume with
    // other --jobs, or a shard on another machine, is the same evaluation.
    config.limits.memory_recorded = options.memory_limit.has_value();
    if (options.time_limit)
        config.limits.seconds = zoq_host::parse_seconds(*options.time_limit, "--time-limit");
    if (options.track)
        config.track = zoq_evaluation::parse_track_sweep(*options.track);
    else
        config.instances = instance_set(options.instances);
    config.runs =
        bounded_number<std::uint64_t>("--runs", *options.runs, 1, zoq_evaluation::max_total_runs);
    config.base_seed = seed_option(options.seed);
    config.fuel = fuel_option(options.fuel);
    if (options.hyperparameters)
        config.hyperparameters = text_argument(*options.hyperparameters, "--hyperparameters",
                                               *config.limits.memory_bytes);
    if (options.shard) config.shard = zoq_evaluation::parse_shard(*options.shard);
    config.plugin = absolute_path(plugin_path(options.plugin));
    // Every run loads the bytes that were hashed: a plug-in rebuilt while
    // the evaluation runs cannot mix a second build into its rows.
    const zoq_evaluation::hashed_copy plugin =
        zoq_evaluation::copy_with_hash(config.plugin, "the plug-in");
    config.plugin_hash = plugin.hash;
    config.plugin_load_path = plugin.load_path;
    // A text the plug-in refuses would fail every run alike.
    if (config.hyperparameters)
        check_hyperparameters(plugin.load_path, *config.hyperparameters, config.limits.memory_bytes,
                              config.limits.seconds);
    request.out = *options.out;
    request.quiet = options.quiet;
    return zoq_evaluation::run_evaluation(request);
}

}  // namespace

void add_evaluate_command(CLI::App &zoq, command_result &result) {
    CLI::App &command = add_command(
        zoq, "evaluate",
        "run N seeded isolated solves of one configuration on each instance, J at a time, and "
        "record each as a row of a JSON Lines file; the same command again resumes it, or grows "
        "it to a larger N");
    auto options = std::make_shared<evaluate_options>();
    command.add_option("instances", options->instances,
                       "DIMACS CNF files, each solved N times: FILE..., a directory (its *.cnf "
                       "files) or @LIST (a file naming one per line)");
    add_text_option(
        command, "--track", options->track,
        "a fresh instance per run: num_variables=N,clause_ratio_permille=R; one value may be a "
        "range FIRST:LAST:STEP, one configuration per value");
    add_text_option(
        command, "--runs", options->runs,
        "how many runs (per instance and value of a range); a larger N grows an evaluation")
        ->required();
    add_text_option(command, "--seed", options->seed,
                    std::string("the base seed: ") + seed_option_description +
                        "; run i's seed is derived from it and i");
    add_text_option(command, "--jobs", options->jobs,
                    "runs at a time (default: the CPUs this process may use)");
    add_text_option(command, "--fuel", options->fuel,
                    "each run's fuel budget (default 9223372036854775807)");
    add_hyperparameters_option(command, options->hyperparameters);
    add_text_option(
        command, "--memory-limit", options->memory_limit,
        "the most bytes each run may hold, as for zoq solve, e.g. 512M (default: half of physical "
        "memory shared by the runs at a time)");
    add_text_option(command, "--time-limit", options->time_limit,
                    "end each run's solve process after this many seconds");
    add_text_option(command, "--shard", options->shard,
                    "run only the runs i with i mod M = K-1 (K/M, 1 <= K <= M)");
    add_text_option(
        command, "--plugin", options->plugin,
        "the plug-in to load: a path or a plug-in name (default: this build's libzoq.so)");
    add_text_option(command, "--out", options->out,
                    "the results file (JSON Lines), created or resumed")
        ->required();
    command.add_flag("--quiet", options->quiet, "no progress on standard error");
    command.footer(
        "Exit status: 0 when every run of the shard is recorded (whatever each run's status), 1 "
        "when "
        "the runner failed (a worker died, the file could not be written), 2 for bad usage or "
        "input "
        "(nothing was run), 128 + N when signal N (SIGINT, SIGTERM) stopped it.");
    command.callback(
        [&command, options, &result] { result.exit_status = run_evaluate(command, *options); });
}

}  // namespace zoq_cli
