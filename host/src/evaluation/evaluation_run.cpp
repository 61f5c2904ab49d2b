#include "evaluation/evaluation_run.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

#include "evaluation/content_hash.h"
#include "evaluation/external_run.h"
#include "evaluation/instance_file.h"
#include "evaluation/progress_meter.h"
#include "evaluation/results_file.h"
#include "evaluation/results_format.h"
#include "evaluation/run_scheduler.h"
#include "evaluation/run_seeds.h"
#include "library/dimacs_reader.h"
#include "library/input_error.h"
#include "library/instance_generation.h"
#include "library/text_forms.h"
#include "library/unit_propagation.h"

namespace zoq_evaluation {
namespace {

using zoq_challenges::satisfiability::Track;
using zoq_host::input_error;

const std::string killed_status = zoq_host::status_name(zoq_host::solve_status::killed);

// Which runs the file already holds, one bit per run and instance.
class recorded_runs {
public:
    recorded_runs(std::size_t tracks, std::uint64_t runs)
        : bits_(tracks, std::vector<bool>(runs, false)) {}

    bool holds(const work_unit &unit) const { return bits_[unit.instance][unit.run]; }
    // False when the run was recorded already.
    bool add(const work_unit &unit) {
        if (holds(unit)) return false;
        bits_[unit.instance][unit.run] = true;
        return true;
    }

private:
    std::vector<std::vector<bool>> bits_;
};

// The keys a configuration differs in from another, for the message.
std::string differing_keys(const nlohmann::json &found, const nlohmann::json &expected) {
    std::string keys;
    for (const auto &[key, value] : expected.items())
        if (!found.contains(key) || found[key] != value) keys += (keys.empty() ? "" : ", ") + key;
    for (const auto &[key, value] : found.items())
        if (!expected.contains(key)) keys += (keys.empty() ? "" : ", ") + key;
    return keys;
}

class evaluation {
public:
    explicit evaluation(const evaluation_request &request)
        : request_(request), config_(request.config) {
        if (config_.track) {
            tracks_ = config_.track->tracks;
            for (const Track &track : tracks_)
                // Every value's checks, before any run starts.
                zoq_host::check_track(config_.base_seed, track, memory_limit());
        } else {
            // Each is read once now, so that a bad one is refused before
            // any run, and again by each of its runs: the set is never
            // held whole.
            for (const instance_entry &instance : config_.instances) read_instance(instance);
        }
        units_ = config_.track ? tracks_.size() : config_.instances.size();
        if (static_cast<double>(units_) * static_cast<double>(config_.runs) >
            static_cast<double>(max_total_runs))
            throw input_error("an evaluation runs at most " + std::to_string(max_total_runs) +
                              " runs over all its instances");
        line_ = configuration_line(config_);
        // As a reader will find it: a path that is not UTF-8 as written.
        expected_ = read_configuration(nlohmann::json::parse(json_line(line_)), request_.out);
    }

    int run() {
        // Before the results file is read, so that the workers' state does
        // not depend on what it holds.
        run_scheduler scheduler(request_.jobs,
                                [this](const work_unit &unit) { return run_unit(unit); });
        recorded_runs recorded(units_, config_.runs);
        std::optional<configuration_record> found;
        std::uint64_t solved_before = 0, recorded_before = 0;
        results_file file(
            request_.out, line_,
            [&](const nlohmann::json &line) {
                found = accept_configuration(line);
                // A file of an older format version is carried on in this
                // one's, its rows as they are.
                return found->runs < expected_.runs || found->version != results_format_version;
            },
            [&](const nlohmann::json &row, std::uint64_t line) {
                const std::string where = request_.out + ", line " + std::to_string(line);
                const run_record read = read_row(row, *found, where);
                // The units are the same set in both, perhaps in another order.
                const work_unit unit{*expected_.unit_of(found->unit_keys[read.unit]), read.run};
                // A run killed from outside says nothing of the plug-in: it
                // runs again, and its next row takes the killed one's place.
                if (read.figures.status == killed_status && !recorded.holds(unit)) return;
                if (!recorded.add(unit)) throw input_error(recorded_twice(where, read, *found));
                ++recorded_before;
                solved_before += read.figures.satisfied ? 1 : 0;
            });
        if (file.dropped_torn_line())
            std::fprintf(stderr,
                         "zoq evaluate: %s: cut off a torn last line (a row whose writing was "
                         "interrupted; that run runs again)\n",
                         request_.out.c_str());

        const std::uint64_t total = units_ * config_.shard.runs_held(config_.runs);
        progress_meter progress(progress_meter::style_for_stderr(request_.quiet), total,
                                recorded_before, solved_before);
        // Runs in the outer loop, instances inside: an interrupted sweep or
        // set has covered every instance about equally far.
        std::uint64_t next_run = config_.shard.index - 1;
        std::size_t next_unit = 0;
        scheduler_callbacks callbacks;
        callbacks.next_unit = [&]() -> std::optional<work_unit> {
            while (next_run < config_.runs) {
                while (next_unit < units_) {
                    const work_unit unit{next_unit++, next_run};
                    if (!recorded.holds(unit)) return unit;
                }
                // The shard's next run, unless it lies past the last (a
                // count near 2^64 would wrap the sum around).
                if (config_.runs - next_run <= config_.shard.count) break;
                next_run += config_.shard.count;
                next_unit = 0;
            }
            return std::nullopt;
        };
        std::uint64_t killed_runs = 0;
        callbacks.on_result = [&](const work_unit &, const unit_result &result) {
            if (result.what == unit_result::kind::input_error) throw input_error(result.text);
            if (result.what != unit_result::kind::row) throw std::runtime_error(result.text);
            file.append(result.text);
            const nlohmann::json row = nlohmann::json::parse(result.text);
            if (row["status"] == killed_status) ++killed_runs;
            progress.run_finished(row["satisfied"].get<bool>());
        };
        callbacks.on_tick = [&] { progress.tick(); };

        const scheduler_end end = scheduler.run(callbacks);
        progress.finish();
        if (end.signal != 0) {
            std::fprintf(
                stderr,
                "zoq evaluate: stopped by signal %d; the runs recorded in %s stay, and the same "
                "command runs the rest\n",
                end.signal, request_.out.c_str());
            return 128 + end.signal;
        }
        if (killed_runs != 0) {
            std::fprintf(stderr,
                         "zoq evaluate: %llu solve processes were killed from outside (status "
                         "killed); the same command runs them again\n",
                         static_cast<unsigned long long>(killed_runs));
            return 1;
        }
        return 0;
    }

private:
    // As for `zoq solve`: the host's copy of an instance is held to the
    // limit too.
    std::uint64_t memory_limit() const { return config_.limits.memory_bytes.value_or(UINT64_MAX); }

    // The instance file's formula, from the bytes its hash was taken of:
    // raises zoq_host::input_error when they are not the bytes recorded.
    zoq_host::cnf_formula read_instance(const instance_entry &instance) const {
        content_hasher hasher;
        zoq_host::cnf_formula formula = zoq_host::read_dimacs_file(
            instance.path, memory_limit(), [&](std::string_view bytes) { hasher.add(bytes); });
        if (hasher.digest() != instance.hash)
            throw input_error("'" + zoq_host::escaped(instance.path) +
                              "' changed during the evaluation: its bytes are no longer those of " +
                              instance.hash);
        return formula;
    }

    // The file's configuration, once it is this evaluation's with no more
    // runs than asked for (more asked for: the evaluation grows).
    configuration_record accept_configuration(const nlohmann::json &line) const {
        configuration_record recorded = read_configuration(line, request_.out);
        nlohmann::json found_identity = recorded.identity, expected_identity = expected_.identity;
        found_identity["shard"] = recorded.shard.text();
        expected_identity["shard"] = expected_.shard.text();
        if (found_identity != expected_identity)
            throw input_error("'" + request_.out +
                              "' records another configuration (it differs in " +
                              differing_keys(found_identity, expected_identity) +
                              "); choose another --out, or remove the file to start over");
        if (recorded.runs > expected_.runs)
            throw input_error("'" + request_.out + "' records " + std::to_string(recorded.runs) +
                              " runs; an evaluation may grow but not shrink: give --runs " +
                              std::to_string(recorded.runs) + " or more");
        return recorded;
    }

    // In a worker process.
    std::string run_unit(const work_unit &unit) const {
        const zoq_host::seed_bytes seed = run_seed(config_.base_seed, unit.run);
        const auto row_line = [&](const run_figures &figures) {
            run_record row;
            row.run = unit.run;
            row.unit = unit.instance;
            if (config_.track)
                row.track = expected_.unit_keys[unit.instance];
            else
                row.instance = config_.instances[unit.instance];
            row.seed = zoq_host::seed_text(seed);
            row.figures = figures;
            return json_line(row_json(row));
        };
        const auto started = std::chrono::steady_clock::now();
        const zoq_host::cnf_formula formula =
            config_.track ? zoq_host::generate_formula(seed, tracks_[unit.instance], memory_limit())
                          : read_instance(config_.instances[unit.instance]);
        // A generated instance reaches an external solver as a file of its
        // own, for this run only, and so does a compressed file's formula:
        // every solver is given the same formula, as plain DIMACS.
        std::optional<instance_file> written;
        if (config_.solver && config_.track) written.emplace(formula, tracks_[unit.instance], seed);
        if (config_.solver && !config_.track &&
            !is_plain_file(config_.instances[unit.instance].path))
            written.emplace(formula, config_.instances[unit.instance].path);
        // The time limit covers generating the run's instance, as for
        // `zoq solve`: the solve gets what is left of it.
        std::optional<double> time_left = config_.limits.seconds;
        if (time_left && config_.track) {
            const double making =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            *time_left -= making;
            if (*time_left <= 0) {
                zoq_host::solve_outcome late;
                late.status = zoq_host::solve_status::time_limit;
                late.error_message =
                    "generating the instance took the whole time limit; nothing was solved";
                late.seconds = making;
                run_figures figures = figures_of(late);
                if (config_.solver) {
                    figures.plugin_run = false;
                    figures.solver_seed = solver_seed(seed);
                    figures.peak_rss_bytes = 0;
                    figures.fuel_used.reset();
                }
                return row_line(figures);
            }
        }
        if (config_.solver) {
            const external_outcome outcome = run_external_solver(
                command_arguments(config_.solver->command,
                                  written ? written->path() : config_.instances[unit.instance].path,
                                  seed),
                formula,
                external_limits{config_.limits.memory_bytes, time_left,
                                config_.limits.seconds.value_or(0)});
            run_figures figures;
            figures.plugin_run = false;
            figures.solver_seed = solver_seed(seed);
            figures.status = outcome.status;
            figures.satisfied = outcome.satisfied;
            figures.exit_code = outcome.exit_code;
            figures.seconds = outcome.seconds;
            figures.cpu_seconds = outcome.cpu_seconds;
            figures.peak_rss_bytes = outcome.peak_rss_bytes;
            figures.error = outcome.error;
            return row_line(figures);
        }
        zoq_host::solve_request solve;
        solve.formula = &formula;
        solve.seed = seed;
        solve.fuel_budget = config_.fuel;
        solve.hyperparameters = config_.hyperparameters;
        solve.memory_limit = config_.limits.memory_bytes;
        solve.time_limit_seconds = time_left;
        try {
            zoq_host::solve_outcome outcome = zoq_host::solve_isolated(
                config_.plugin_load_path.empty() ? config_.plugin : config_.plugin_load_path,
                solve);
            // A failed run's fault report belongs to its row, not to the
            // terminal, where J workers' reports would interleave.
            if (outcome.status != zoq_host::solve_status::ok && !outcome.plugin_errors.empty()) {
                while (!outcome.plugin_errors.empty() && outcome.plugin_errors.back() == '\n')
                    outcome.plugin_errors.pop_back();
                outcome.error_message +=
                    (outcome.error_message.empty() ? "" : "\n") + outcome.plugin_errors;
            }
            run_figures figures = figures_of(outcome);
            // What the plug-in cannot show but the host proves.
            if (!figures.satisfied &&
                (outcome.status == zoq_host::solve_status::ok ||
                 outcome.status == zoq_host::solve_status::error) &&
                zoq_host::refuted_by_unit_propagation(formula))
                figures.status = unsatisfiable_status;
            return row_line(figures);
        } catch (const zoq_host::plugin_load_error &error) {
            // Named by its own path, not by the copy's.
            std::string message = error.what();
            const std::string copy = zoq_host::escaped(config_.plugin_load_path);
            if (const std::size_t at = message.find(copy);
                !config_.plugin_load_path.empty() && at != std::string::npos)
                message.replace(
                    at, copy.size(),
                    zoq_host::escaped(config_.plugin) + " (as read when the evaluation started)");
            throw input_error(message);
        }
    }

    const evaluation_request &request_;
    const evaluation_config &config_;
    std::vector<Track> tracks_;
    std::size_t units_ = 0;
    nlohmann::ordered_json line_;
    configuration_record expected_;
};

}  // namespace

int run_evaluation(const evaluation_request &request) { return evaluation(request).run(); }

}  // namespace zoq_evaluation
