#include "evaluation/evaluation_run.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

#include "evaluation/progress_meter.h"
#include "evaluation/results_file.h"
#include "evaluation/run_row.h"
#include "evaluation/run_scheduler.h"
#include "evaluation/run_seeds.h"
#include "library/dimacs_reader.h"
#include "library/input_error.h"
#include "library/instance_generation.h"

namespace zoq_evaluation {
namespace {

using zoq_challenges::satisfiability::Track;
using zoq_host::input_error;

// Which runs the file already holds, one bit per run and track.
class recorded_runs {
public:
    recorded_runs(std::size_t tracks, std::uint64_t runs)
        : bits_(tracks, std::vector<bool>(runs, false)) {}

    bool holds(const work_unit &unit) const { return bits_[unit.track_index][unit.run]; }
    // False when the run was recorded already.
    bool add(const work_unit &unit) {
        if (holds(unit)) return false;
        bits_[unit.track_index][unit.run] = true;
        return true;
    }

private:
    std::vector<std::vector<bool>> bits_;
};

class evaluation {
public:
    explicit evaluation(const evaluation_request &request)
        : request_(request), config_(request.config) {
        if (config_.track) {
            tracks_ = config_.track->tracks;
            for (std::size_t i = 0; i < tracks_.size(); ++i) {
                track_texts_.push_back(zoq_host::track_text(tracks_[i]));
                track_index_.emplace(*track_texts_.back(), i);
                // Every value's checks, before any run starts.
                zoq_host::check_track(config_.base_seed, tracks_[i], memory_limit());
            }
        } else {
            file_formula_ = zoq_host::read_dimacs_file(*config_.file, memory_limit());
            track_texts_.push_back(std::nullopt);
        }
        if (static_cast<double>(track_texts_.size()) * static_cast<double>(config_.runs) >
            static_cast<double>(max_total_runs))
            throw input_error("an evaluation runs at most " + std::to_string(max_total_runs) +
                              " runs over all values of the track");
    }

    int run() {
        // Before the results file is read, so that the workers' state does
        // not depend on what it holds.
        run_scheduler scheduler(request_.jobs,
                                [this](const work_unit &unit) { return run_unit(unit); });
        recorded_runs recorded(track_texts_.size(), config_.runs);
        std::uint64_t solved_before = 0, recorded_before = 0;
        results_file file(
            request_.out, configuration_line(config_),
            [&](const nlohmann::json &row, std::uint64_t line) {
                const work_unit unit = check_row(row, line);
                if (!recorded.add(unit))
                    throw input_error(request_.out + ", line " + std::to_string(line) + ": run " +
                                      std::to_string(unit.run) + " is recorded twice");
                ++recorded_before;
                solved_before += row["satisfied"].get<bool>() ? 1 : 0;
            });
        if (file.dropped_torn_line())
            std::fprintf(stderr,
                         "zoq evaluate: %s: cut off a torn last line (a row whose writing was "
                         "interrupted; that run runs again)\n",
                         request_.out.c_str());

        const std::uint64_t total = track_texts_.size() * config_.shard.runs_held(config_.runs);
        progress_meter progress(progress_meter::style_for_stderr(request_.quiet), total,
                                recorded_before, solved_before);
        // Runs in the outer loop, tracks inside: an interrupted sweep has
        // covered every value about equally far.
        std::uint64_t next_run = config_.shard.index - 1;
        std::size_t next_track = 0;
        scheduler_callbacks callbacks;
        callbacks.next_unit = [&]() -> std::optional<work_unit> {
            for (; next_run < config_.runs; next_run += config_.shard.count, next_track = 0) {
                while (next_track < track_texts_.size()) {
                    const work_unit unit{next_track++, next_run};
                    if (!recorded.holds(unit)) return unit;
                }
            }
            return std::nullopt;
        };
        callbacks.on_result = [&](const work_unit &, const unit_result &result) {
            if (result.what == unit_result::kind::input_error) throw input_error(result.text);
            if (result.what != unit_result::kind::row) throw std::runtime_error(result.text);
            file.append(result.text);
            progress.run_finished(nlohmann::json::parse(result.text)["satisfied"].get<bool>());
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
        return 0;
    }

private:
    // As for `zoq solve`: the host's copy of an instance is held to the
    // limit too.
    std::uint64_t memory_limit() const { return config_.limits.memory_bytes.value_or(UINT64_MAX); }

    // The unit a recorded row stands for, once it fits this evaluation.
    work_unit check_row(const nlohmann::json &row, std::uint64_t line) const {
        const auto refuse = [&](const std::string &detail) {
            return input_error(request_.out + ", line " + std::to_string(line) + ": " + detail);
        };
        const auto run = row.find("run");
        if (run == row.end() || !run->is_number_unsigned() ||
            run->get<std::uint64_t>() >= config_.runs)
            throw refuse("\"run\" is not a run number below " + std::to_string(config_.runs));
        work_unit unit{0, run->get<std::uint64_t>()};
        if (!config_.shard.holds(unit.run))
            throw refuse("run " + std::to_string(unit.run) + " is not one of shard " +
                         config_.shard.text());
        if (config_.track) {
            const auto track = row.find("track");
            const auto found = track != row.end() && track->is_string()
                                   ? track_index_.find(track->get<std::string>())
                                   : track_index_.end();
            if (found == track_index_.end())
                throw refuse("\"track\" is not a track of this evaluation");
            unit.track_index = found->second;
        }
        const auto seed = row.find("seed");
        if (seed == row.end() ||
            *seed != zoq_host::seed_text(run_seed(config_.base_seed, unit.run)))
            throw refuse("\"seed\" is not the seed of run " + std::to_string(unit.run));
        const auto satisfied = row.find("satisfied");
        if (satisfied == row.end() || !satisfied->is_boolean())
            throw refuse("\"satisfied\" is not true or false");
        return unit;
    }

    // In a worker process.
    std::string run_unit(const work_unit &unit) const {
        const zoq_host::seed_bytes seed = run_seed(config_.base_seed, unit.run);
        const auto started = std::chrono::steady_clock::now();
        std::optional<zoq_host::cnf_formula> generated;
        if (config_.track)
            generated = zoq_host::generate_formula(seed, tracks_[unit.track_index], memory_limit());
        // The time limit covers generating the run's instance, as for
        // `zoq solve`: the solve gets what is left of it.
        std::optional<double> time_left = config_.limits.seconds;
        if (time_left && generated) {
            const double making =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            *time_left -= making;
            if (*time_left <= 0) {
                zoq_host::solve_outcome late;
                late.status = zoq_host::solve_status::time_limit;
                late.error_message =
                    "generating the instance took the whole time limit; nothing was solved";
                late.seconds = making;
                return run_row(unit.run, track_texts_[unit.track_index], seed, late).dump();
            }
        }
        zoq_host::solve_request solve;
        solve.formula = generated ? &*generated : &*file_formula_;
        solve.seed = seed;
        solve.fuel_budget = config_.fuel;
        solve.hyperparameters = config_.hyperparameters;
        solve.memory_limit = config_.limits.memory_bytes;
        solve.time_limit_seconds = time_left;
        try {
            zoq_host::solve_outcome outcome = zoq_host::solve_isolated(config_.plugin, solve);
            // A failed run's fault report belongs to its row, not to the
            // terminal, where J workers' reports would interleave.
            if (outcome.status != zoq_host::solve_status::ok && !outcome.plugin_errors.empty()) {
                while (!outcome.plugin_errors.empty() && outcome.plugin_errors.back() == '\n')
                    outcome.plugin_errors.pop_back();
                outcome.error_message +=
                    (outcome.error_message.empty() ? "" : "\n") + outcome.plugin_errors;
            }
            return run_row(unit.run, track_texts_[unit.track_index], seed, outcome).dump();
        } catch (const zoq_host::plugin_load_error &error) {
            throw input_error(error.what());
        }
    }

    const evaluation_request &request_;
    const evaluation_config &config_;
    std::vector<Track> tracks_;
    std::vector<std::optional<std::string>> track_texts_;
    std::map<std::string, std::size_t> track_index_;
    std::optional<zoq_host::cnf_formula> file_formula_;
};

}  // namespace

int run_evaluation(const evaluation_request &request) { return evaluation(request).run(); }

}  // namespace zoq_evaluation
