#include "report/results_set.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "evaluation/content_hash.h"
#include "evaluation/evaluation_config.h"
#include "evaluation/results_file.h"
#include "evaluation/track_sweep.h"
#include "library/input_error.h"
#include "library/solve_run.h"
#include "library/text_forms.h"

namespace zoq_report {
namespace {

using zoq_host::input_error;

// The fields that may differ between files of one evaluation.
constexpr const char *per_file_fields[] = {"shard", "plugin", "file"};
// The fields a row must carry, with the type they must have.
bool row_fits(const nlohmann::json &row) {
    const auto number_or_null = [&](const char *key) {
        return row.contains(key) && (row[key].is_null() || row[key].is_number_integer());
    };
    return row.contains("run") && row["run"].is_number_unsigned() && row.contains("satisfied") &&
           row["satisfied"].is_boolean() && row.contains("status") && row["status"].is_string() &&
           row.contains("seconds") && row["seconds"].is_number() && number_or_null("fuel_used") &&
           number_or_null("max_memory_usage");
}

nlohmann::json without_seconds(nlohmann::json row) {
    row.erase("seconds");
    return row;
}

class merger {
public:
    void read_file(const std::string &path) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) throw input_error("cannot open '" + path + "': " + std::strerror(errno));
        bool torn = false;
        std::map<std::string, std::size_t> by_instance;
        nlohmann::json configuration_line;
        try {
            zoq_evaluation::read_complete_lines(
                fd, path,
                [&](const std::string &line, std::uint64_t number) {
                    const auto refuse = [&](const std::string &detail) {
                        return input_error(path + ", line " + std::to_string(number) + ": " +
                                           detail);
                    };
                    const nlohmann::json value = nlohmann::json::parse(line, nullptr, false);
                    if (value.is_discarded() || !value.is_object())
                        throw refuse("not a JSON object");
                    if (number == 1) {
                        configuration_line = value;
                        add_group(path, value, by_instance);
                        return;
                    }
                    if (!row_fits(value)) throw refuse("not a row of zoq evaluate");
                    add_row(path, number, configuration_line, value, by_instance);
                },
                torn);
        } catch (...) {
            close(fd);
            throw;
        }
        close(fd);
        if (configuration_line.is_null())
            throw input_error("'" + path + "' holds no configuration line");
        if (torn)
            std::fprintf(stderr, "zoq report: %s: leaving out a torn last line\n", path.c_str());
    }

    results_set result() { return std::move(set_); }

private:
    // The configurations of the file's evaluation, made on its first file.
    void add_group(const std::string &path, const nlohmann::json &line,
                   std::map<std::string, std::size_t> &by_instance) {
        const auto bad = [&](const std::string &detail) {
            return input_error("'" + path + "' is not a results file of zoq evaluate: " + detail);
        };
        if (!line.contains(zoq_evaluation::configuration_marker) ||
            line[zoq_evaluation::configuration_marker] != zoq_evaluation::results_format_version)
            throw bad("line 1 is not its configuration line");
        for (const char *key :
             {"runs", "shard", "plugin", "track", "seed", "plugin_hash", "hyperparameters_hash"})
            if (!line.contains(key))
                throw bad("its configuration line lacks \"" + std::string(key) + "\"");
        if (!line["runs"].is_number_unsigned()) throw bad("\"runs\" is not a count");
        const auto is_hash = [](const nlohmann::json &value) {
            return value.is_string() && value.get<std::string>().size() == 41 &&
                   value.get<std::string>().rfind("xxh3-128:", 0) == 0;
        };
        if (!is_hash(line["plugin_hash"])) throw bad("\"plugin_hash\" is not a hash");
        if (!line["hyperparameters_hash"].is_null() && !is_hash(line["hyperparameters_hash"]))
            throw bad("\"hyperparameters_hash\" is neither null nor a hash");
        if (!line["seed"].is_string() || line["seed"].get<std::string>().size() != 64)
            throw bad("\"seed\" is not 64 hex digits");
        // The evaluation's own checks, in the words of this file.
        const auto checked = [&](const char *key, const auto &parse) {
            if (!line[key].is_string()) throw bad("\"" + std::string(key) + "\" is not a text");
            try {
                parse(line[key].get<std::string>());
            } catch (const input_error &error) {
                throw bad(error.what());
            }
        };
        checked("shard", zoq_evaluation::parse_shard);
        if (!line["track"].is_null()) checked("track", zoq_evaluation::parse_track_sweep);
        nlohmann::json identity = line;
        for (const char *key : per_file_fields) identity.erase(key);
        const std::string key = identity.dump();

        auto found = groups_.find(key);
        if (found == groups_.end()) {
            std::vector<std::size_t> members;
            if (line["track"].is_string()) {
                const zoq_evaluation::track_sweep sweep =
                    zoq_evaluation::parse_track_sweep(line["track"].get<std::string>());
                for (const auto &track : sweep.tracks) {
                    configuration made = fresh(identity, line, zoq_host::track_text(track));
                    made.swept_key = sweep.swept_key;
                    if (sweep.swept_key)
                        made.swept_value = zoq_evaluation::swept_value(track, *sweep.swept_key);
                    members.push_back(add(std::move(made)));
                }
                if (sweep.swept_key) set_.sweeps.push_back(members);
            } else if (line.contains("file") && line["file"].is_string()) {
                members.push_back(add(fresh(identity, line, line["file"].get<std::string>())));
            } else {
                throw bad("its configuration line names neither a track nor a file");
            }
            found = groups_.emplace(key, members).first;
        }
        for (std::size_t index : found->second) {
            configuration &each = set_.configurations[index];
            each.files.push_back(path);
            by_instance[line["track"].is_string() ? each.instance : ""] = index;
        }
    }

    configuration fresh(const nlohmann::json &identity, const nlohmann::json &line,
                        std::string instance) {
        configuration made;
        made.identity = identity;
        made.instance = std::move(instance);
        made.plugin = line["plugin"].is_string() ? line["plugin"].get<std::string>() : "";
        made.planned = line["runs"].get<std::uint64_t>();
        return made;
    }

    std::size_t add(configuration made) {
        set_.configurations.push_back(std::move(made));
        return set_.configurations.size() - 1;
    }

    void add_row(const std::string &path, std::uint64_t number, const nlohmann::json &line,
                 const nlohmann::json &row, const std::map<std::string, std::size_t> &by_instance) {
        const auto refuse = [&](const std::string &detail) {
            return input_error(path + ", line " + std::to_string(number) + ": " + detail);
        };
        const std::string instance = line["track"].is_string()
                                         ? (row.contains("track") && row["track"].is_string()
                                                ? row["track"].get<std::string>()
                                                : std::string("(none)"))
                                         : "";
        const auto found = by_instance.find(instance);
        if (found == by_instance.end())
            throw refuse("\"track\" " + instance + " is not a track of this evaluation");
        configuration &target = set_.configurations[found->second];
        const std::uint64_t run = row["run"].get<std::uint64_t>();
        if (run >= target.planned)
            throw refuse("run " + std::to_string(run) + " is beyond the evaluation's runs");
        const std::string shard = line["shard"].get<std::string>();
        if (!zoq_evaluation::parse_shard(shard).holds(run))
            throw refuse("run " + std::to_string(run) + " is not one of shard " + shard);

        const std::pair<std::size_t, std::uint64_t> run_key{found->second, run};
        const std::string compared = zoq_evaluation::content_hash(without_seconds(row).dump());
        const auto seen = first_rows_.find(run_key);
        // A run killed from outside is run again by the next resume; the
        // row of that run takes the killed row's place.
        const std::string killed = zoq_host::status_name(zoq_host::solve_status::killed);
        const bool superseded = seen != first_rows_.end() && target.runs.at(run).status == killed;
        if (superseded) {
            first_rows_.erase(seen);
            target.runs.erase(run);
        } else if (seen != first_rows_.end()) {
            if (row["status"] == killed) return;
            if (seen->second.hash != compared)
                throw input_error(path + ", line " + std::to_string(number) + " and " +
                                  paths_[seen->second.file] + ", line " +
                                  std::to_string(seen->second.line) + " disagree about run " +
                                  std::to_string(run) + " of " + target.instance);
            return;
        }
        if (paths_.empty() || paths_.back() != path) paths_.push_back(path);
        first_rows_.emplace(run_key, first_row{compared, paths_.size() - 1, number});
        recorded_run recorded;
        recorded.satisfied = row["satisfied"].get<bool>();
        recorded.status = row["status"].get<std::string>();
        if (row["fuel_used"].is_number_integer())
            recorded.fuel_used = row["fuel_used"].get<std::int64_t>();
        if (row["max_memory_usage"].is_number_integer())
            recorded.max_memory_usage = row["max_memory_usage"].get<std::int64_t>();
        recorded.seconds = row["seconds"].get<double>();
        target.runs.emplace(run, recorded);
    }

    results_set set_;
    std::map<std::string, std::vector<std::size_t>> groups_;
    // Per configuration and run: a hash of its first row (without seconds)
    // and where that row was.
    struct first_row {
        std::string hash;
        std::size_t file = 0;  // index into paths_
        std::uint64_t line = 0;
    };
    std::map<std::pair<std::size_t, std::uint64_t>, first_row> first_rows_;
    std::vector<std::string> paths_;
};

}  // namespace

results_set read_results(const std::vector<std::string> &paths) {
    merger merged;
    for (const std::string &path : paths) merged.read_file(path);
    return merged.result();
}

}  // namespace zoq_report
