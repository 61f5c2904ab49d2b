// zoq evaluate (synopsis.cpp has its forms and options).
//
// N seeded runs of one configuration on each instance of a track or an
// instance set, each the isolated call `zoq solve` makes, with the same
// limits, recorded as JSON Lines; see evaluation/ for the seeds, the file
// and its format, and the runner.  Standard output stays empty: the
// progress goes to standard error, the results to the file.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/hyperparameter_check.h"
#include "cli/instance_set.h"
#include "cli/known_plugins.h"
#include "cli/machine_facts.h"
#include "cli/options.h"
#include "cli/plugin_paths.h"
#include "cli/text_argument.h"
#include "evaluation/content_hash.h"
#include "evaluation/evaluation_run.h"
#include "evaluation/hyperparameter_grid.h"
#include "evaluation/results_format.h"
#include "evaluation/run_scheduler.h"
#include "library/input_error.h"
#include "library/number_text.h"

namespace zoq_cli {
namespace {

using zoq_host::input_error;

// More workers than this is a typo, not a machine.
constexpr std::uint64_t max_jobs = 4096;

struct evaluate_options {
    std::vector<std::string> instances, sweeps;
    std::optional<std::string> track, runs, seed, jobs, fuel, hyperparameters, memory_limit,
        time_limit, shard, plugin, solver, solver_name, out;
    bool quiet = false;
};

// A configuration's name longer than this is not a name.
constexpr std::size_t max_name_bytes = 256;

// The plug-in's short name: the one this build knows it by, else its
// file's name without "lib" and ".so".
std::string plugin_name_of(const std::string &path) {
    if (const known_plugin *known = known_plugin_of_file(path)) return known->name;
    return zoq_evaluation::plugin_file_name(path);
}

// Everything an external solver's configuration needs, checked.
zoq_evaluation::external_solver external_solver_of(const evaluate_options &options) {
    for (const auto &[given, name] : {std::pair{options.plugin.has_value(), "--plugin"},
                                      {options.fuel.has_value(), "--fuel"},
                                      {options.hyperparameters.has_value(), "--hyperparameters"},
                                      {!options.sweeps.empty(), "--sweep"}})
        if (given)
            throw input_error(std::string(name) +
                              " is a plug-in's; an external solver (--solver) takes its own "
                              "arguments in its command");
    zoq_evaluation::external_solver made;
    made.command = zoq_evaluation::parse_solver_command(*options.solver);
    made.name = options.solver_name ? *options.solver_name
                                    : zoq_evaluation::default_solver_name(made.command);
    if (made.name.empty() || made.name.size() > max_name_bytes)
        throw input_error("invalid --solver-name '" + zoq_host::escaped(made.name) +
                          "': expected 1 to " + std::to_string(max_name_bytes) + " bytes");
    made.hash = zoq_evaluation::file_content_hash(made.command.executable, "the solver");
    return made;
}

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
    if (!options.out)
        throw input_error(options.sweeps.empty() ? "evaluate needs --out FILE.jsonl"
                                                 : "evaluate needs --out DIR");
    if (options.solver_name && !options.solver)
        throw input_error("--solver-name names an external solver: give --solver too");
    // Checked first: nothing else is read for a solver that cannot run.
    std::optional<zoq_evaluation::external_solver> solver;
    if (options.solver) solver = external_solver_of(options);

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
    config.seed_given = options.seed.value_or("");
    if (options.shard) config.shard = zoq_evaluation::parse_shard(*options.shard);
    request.out = *options.out;
    request.quiet = options.quiet;
    if (solver) {
        config.solver = std::move(solver);
        return zoq_evaluation::run_evaluation(request);
    }

    config.fuel = fuel_option(options.fuel);
    if (options.hyperparameters)
        config.hyperparameters = text_argument(*options.hyperparameters, "--hyperparameters",
                                               *config.limits.memory_bytes);
    config.plugin = absolute_path(plugin_path(options.plugin));
    config.plugin_name = plugin_name_of(config.plugin);
    // Every run loads the bytes that were hashed: a plug-in rebuilt while
    // the evaluation runs cannot mix a second build into its rows.
    const zoq_evaluation::hashed_copy plugin =
        zoq_evaluation::copy_with_hash(config.plugin, "the plug-in");
    config.plugin_hash = plugin.hash;
    config.plugin_load_path = plugin.load_path;
    if (options.sweeps.empty()) {
        // A text the plug-in refuses would fail every run alike.
        if (config.hyperparameters)
            check_hyperparameters(plugin.load_path, *config.hyperparameters,
                                  config.limits.memory_bytes, config.limits.seconds);
        return zoq_evaluation::run_evaluation(request);
    }

    const std::vector<zoq_evaluation::grid_point> grid =
        zoq_evaluation::sweep_grid(options.sweeps, config.hyperparameters);
    // Every point's text is checked before any point runs.
    for (const zoq_evaluation::grid_point &point : grid) {
        try {
            check_hyperparameters(plugin.load_path, point.hyperparameters,
                                  config.limits.memory_bytes, config.limits.seconds);
        } catch (const input_error &error) {
            throw input_error(
                "--sweep point " + zoq_host::escaped(point.name) + ": " + error.what(),
                error.details());
        }
    }
    std::error_code error;
    std::filesystem::create_directories(*options.out, error);
    if (error || !std::filesystem::is_directory(*options.out))
        throw input_error("cannot make the directory '" + zoq_host::escaped(*options.out) +
                          "' for the grid's results" + (error ? ": " + error.message() : ""));
    int status = 0;
    for (std::size_t index = 0; index < grid.size(); ++index) {
        zoq_evaluation::evaluation_request point = request;
        point.config.hyperparameters = grid[index].hyperparameters;
        point.config.sweep_point = grid[index].values;
        point.out = (std::filesystem::path(*options.out) / (grid[index].name + ".jsonl")).string();
        if (!options.quiet)
            std::fprintf(stderr, "zoq evaluate: %s (point %zu of %zu)\n",
                         zoq_host::escaped(grid[index].name).c_str(), index + 1, grid.size());
        const int ended = zoq_evaluation::run_evaluation(point);
        // A signal stops the grid; runs killed from outside leave the
        // other points to run.
        if (ended > 1) return ended;
        status = std::max(status, ended);
    }
    return status;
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
                        "; run i's seed is derived from it and i; the results record it as "
                        "written too");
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
    add_text_option(command, "--solver", options->solver,
                    "an external DIMACS solver in place of the plug-in: its command, split into "
                    "words by shell quoting (no shell runs it), with {file} (the instance), "
                    "{seed} (the run's seed as a number below 2^31) and {seedhex} (its 64 hex "
                    "digits); it prints s- and v-lines, and every model is checked");
    add_text_option(command, "--solver-name", options->solver_name,
                    "what reports call the --solver (default: its program's file name)");
    command
        .add_option("--sweep", options->sweeps,
                    "KEY=V1,V2,...: evaluate the plug-in once per value of the hyperparameter "
                    "KEY (set in the --hyperparameters object); several --sweep give their "
                    "product, each point a results file DIR/KEY=V,KEY=V.jsonl under --out DIR")
        ->type_name("KEY=VALUES")
        // One value per --sweep, so that instance files after it stay
        // instance files.
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    add_text_option(command, "--out", options->out,
                    "the results file (JSON Lines), created or resumed; with --sweep the "
                    "directory of the grid's files")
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
