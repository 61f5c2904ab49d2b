/*
 * Merges results files, read one after another, into one list of configurations with their runs.
 * The first line of a file finds or makes a configuration for each of its tracks or instances, and
 * every later line becomes a run of one of them. The merging state lasts over all files, so a
 * later shard lands in the entries an earlier one made, and a run met again is compared by hash.
 * Unsatisfiable claims are refuted only after the last file, since the model may be in any of
 * them. Groups are lists of indices into the configurations, which are only appended while
 * merging.
 */
#include "report/results_set.h"

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

#include "evaluation/content_hash.h"
#include "evaluation/natural_order.h"
#include "evaluation/results_file.h"
#include "evaluation/results_format.h"
#include "evaluation/track_sweep.h"
#include "library/input_error.h"
#include "library/solve_run.h"
#include "library/text_forms.h"

namespace zoq_report {
namespace {

using zoq_evaluation::configuration_record;
using zoq_evaluation::run_record;

// What tells the report's configurations apart: the evaluation's identity
// with the values it shows in clear (the hyperparameters, the grid point,
// the solver's name), which the hashes of the identity stand for.
nlohmann::json grouping_identity(const configuration_record &record) {
    // Works on a copy of the record's identity; a null value adds no key at all, so it leaves the
    // dumped text used as the map key unchanged.
    nlohmann::json identity = record.identity;
    if (!record.hyperparameters.is_null()) identity["hyperparameters"] = record.hyperparameters;
    if (!record.sweep_point.is_null()) identity["sweep_point"] = record.sweep_point;
    if (record.external()) identity["solver_name"] = record.solver_name;
    return identity;
}
using zoq_host::input_error;

// A row as two files must agree on it: without the fields that may vary
// (an external solver's peak memory varies as its times do).
std::string compared_form(nlohmann::json row) {
    // The row came in by value, so these erasures leave the caller's JSON whole; it is stored
    // later with its times.
    for (const char *key : zoq_evaluation::varying_row_fields) row.erase(key);
    row.erase("peak_rss_bytes");
    return zoq_evaluation::content_hash(row.dump());
}

// Configuration indices in the natural order of their instances (in the
// order of the indices where two instances have one name).
void in_natural_order(const results_set &set, std::vector<std::size_t> &members) {
    // std::sort does not keep equal elements in order, so the index as last criterion is what
    // makes the result the same on every run.
    std::sort(members.begin(), members.end(), [&](std::size_t a, std::size_t b) {
        const std::string &x = set.configurations[a].instance, &y = set.configurations[b].instance;
        if (zoq_evaluation::natural_less(x, y)) return true;
        if (zoq_evaluation::natural_less(y, x)) return false;
        return a < b;
    });
}

// Groups of configuration indices by `key`, each in the natural order of
// their instances.
template <typename Key>
std::vector<std::vector<std::size_t>> grouped(const results_set &set, const Key &key) {
    std::vector<std::vector<std::size_t>> groups;
    std::map<std::string, std::size_t> group_of;
    for (std::size_t index = 0; index < set.configurations.size(); ++index) {
        // The size is taken before the group exists, so a new key maps to the slot appended next.
        // Keys A, B, A at indices 0, 1, 2 give the groups {0, 2} and {1}.
        const auto [found, fresh] = group_of.emplace(key(set.configurations[index]), groups.size());
        if (fresh) groups.emplace_back();
        groups[found->second].push_back(index);
    }
    // Sorting comes last and only within a group, so the groups themselves keep the order in which
    // their keys first appeared.
    for (std::vector<std::size_t> &members : groups) in_natural_order(set, members);
    return groups;
}

// Collects all files into one set. Indices given out by found_or_made stay valid for as long as
// files are read, because configurations are never removed or reordered here.
class merger {
public:
    void read_file(const std::string &path) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        // Paths reach messages escaped: a control byte in one must not
        // reach the terminal.
        const std::string shown = zoq_host::escaped(path);
        if (fd < 0) throw input_error("cannot open '" + shown + "': " + std::strerror(errno));
        // Numbers the reading, not the path: a file given twice gets two numbers, so its rows are
        // compared as those of two files and not refused as repeats within one.
        const std::size_t file_index = files_read_++;
        bool torn = false;
        std::optional<configuration_record> record;
        // The configuration of each of the file's units.
        std::vector<std::size_t> unit_configurations;
        try {
            zoq_evaluation::read_complete_lines(
                fd, shown,
                [&](const std::string &line, std::uint64_t number) {
                    const std::string where = shown + ", line " + std::to_string(number);
                    // With the last argument false a syntax error gives a discarded value instead
                    // of an exception, so the message below can name the file and line.
                    const nlohmann::json value = nlohmann::json::parse(line, nullptr, false);
                    if (value.is_discarded() || !value.is_object())
                        throw input_error(where + ": not a JSON object");
                    if (number == 1) {
                        record = zoq_evaluation::read_configuration(value, shown);
                        unit_configurations = add_group(path, *record);
                        return;
                    }
                    const run_record row = zoq_evaluation::read_row(value, *record, where);
                    add_row(where, file_index, *record, unit_configurations[row.unit], row, value);
                },
                torn);
        } catch (...) {
            // The descriptor is a plain int that nothing closes by itself, so an error thrown for
            // any line has to pass through here.
            close(fd);
            throw;
        }
        close(fd);
        // An empty file ends up here, as its callback was never called and the record is still
        // unset.
        if (!record) throw input_error("'" + shown + "' holds no configuration line");
        if (torn)
            std::fprintf(stderr, "zoq report: %s: leaving out a torn last line\n", shown.c_str());
    }

    // Moves the set out and leaves the merger without it, so this is called once, after the last
    // file.
    results_set result() { return std::move(set_); }

private:
    // The configurations of the file's units, made on the first file of
    // their evaluation.
    std::vector<std::size_t> add_group(const std::string &path,
                                       const configuration_record &record) {
        std::vector<std::size_t> units;
        if (record.sweep) {
            // Each value is its own concrete track: the configuration a
            // file of that single value makes too.
            std::vector<std::size_t> members;
            for (std::size_t unit = 0; unit < record.sweep->tracks.size(); ++unit) {
                nlohmann::json identity = grouping_identity(record);
                // The concrete track takes the place of whatever track the file's identity holds,
                // so that each value of a range gets a key of its own.
                identity["track"] = record.unit_keys[unit];
                const auto &track = record.sweep->tracks[unit];
                const std::size_t index = found_or_made(identity, record, record.unit_keys[unit]);
                // The reference is taken only after found_or_made, whose push_back may move the
                // whole vector; it must not be kept into the next round.
                configuration &made = set_.configurations[index];
                made.num_variables = track.num_variables;
                made.clause_ratio_permille = track.clause_ratio_permille;
                // This also marks a configuration that a file without a range made earlier, while
                // a file without a range leaves an existing mark alone.
                if (record.sweep->swept_key) {
                    made.swept_key = record.sweep->swept_key;
                    made.swept_value = zoq_evaluation::swept_value(track, *record.sweep->swept_key);
                }
                units.push_back(index);
                members.push_back(index);
            }
            if (record.sweep->swept_key) add_group_once(sorted_sweeps_, set_.sweeps, members);
        } else {
            std::vector<std::size_t> members;
            for (const zoq_evaluation::instance_entry &instance : record.instances) {
                nlohmann::json identity = grouping_identity(record);
                // With the list of the whole set gone and one hash in its place, the sets {a, b}
                // and {b, c} of otherwise equal evaluations give three configurations, and b
                // collects the runs of both.
                identity.erase("instances");
                identity["instance_hash"] = instance.hash;
                const std::size_t index = found_or_made(identity, record, instance.path);
                set_.configurations[index].instance_hash = instance.hash;
                units.push_back(index);
                members.push_back(index);
            }
            // Sets are recognized by their ascending indices. The sorted copy is stored before the
            // members are put into natural order, which would otherwise spoil later comparisons.
            std::sort(members.begin(), members.end());
            if (std::find(sorted_sets_.begin(), sorted_sets_.end(), members) ==
                sorted_sets_.end()) {
                sorted_sets_.push_back(members);
                in_natural_order(set_, members);
                set_.instance_sets.push_back(std::move(members));
            }
        }
        for (std::size_t index : units) {
            configuration &each = set_.configurations[index];
            // Copies of an evaluation may plan different numbers of runs; 100 in one file and 250
            // in another give 250, whichever is read first.
            each.planned = std::max(each.planned, record.runs);
            // Several units of a file can share one configuration. The path was then appended in
            // this same loop and is still the last entry, so looking at the back is enough.
            if (each.files.empty() || each.files.back() != path) each.files.push_back(path);
        }
        return units;
    }

    // The configuration of `identity`, made on its first file.
    std::size_t found_or_made(const nlohmann::json &identity, const configuration_record &record,
                              const std::string &instance) {
        // nlohmann::json keeps object keys sorted, so equal identities dump to equal text whatever
        // order their fields were set in.
        const std::string key = identity.dump();
        const auto found = groups_.find(key);
        if (found != groups_.end()) return found->second;
        // Instance name, plug-in path and short name come from the first file that reaches this
        // identity; later files with the same key change none of them.
        configuration made;
        made.identity = identity;
        made.instance = instance;
        made.plugin = record.external() ? std::string() : record.plugin;
        made.external = record.external();
        made.name_from_file = !made.external && record.plugin_name.empty();
        made.name = made.external                 ? record.solver_name
                    : !record.plugin_name.empty() ? record.plugin_name
                                                  : zoq_evaluation::plugin_file_name(record.plugin);
        set_.configurations.push_back(std::move(made));
        groups_.emplace(key, set_.configurations.size() - 1);
        return set_.configurations.size() - 1;
    }

    // A range seen before (another shard) is not listed twice.
    static void add_group_once(std::vector<std::vector<std::size_t>> &seen,
                               std::vector<std::vector<std::size_t>> &groups,
                               const std::vector<std::size_t> &members) {
        // The comparison ignores order, but the group that is listed keeps the order of the
        // range's values as the first file gave them.
        std::vector<std::size_t> sorted = members;
        std::sort(sorted.begin(), sorted.end());
        if (std::find(seen.begin(), seen.end(), sorted) != seen.end()) return;
        seen.push_back(sorted);
        groups.push_back(members);
    }

    // Adds a row unless its run is already held. A killed row gives way to any other row of its
    // run, in whichever order the two are read; every other repeat must match the first row and is
    // then dropped.
    void add_row(const std::string &where, std::size_t file_index,
                 const configuration_record &record, std::size_t index, const run_record &row,
                 const nlohmann::json &value) {
        const std::string compared = compared_form(value);
        configuration &target = set_.configurations[index];
        const std::pair<std::size_t, std::uint64_t> run_key{index, row.run};
        const auto seen = first_rows_.find(run_key);
        // A run killed from outside is run again by the next resume; the
        // row of that run takes the killed row's place.
        const std::string killed = zoq_host::status_name(zoq_host::solve_status::killed);
        // Both entries go together, and control then falls through to the insertion below. The
        // iterator is invalid after the erase and is not used again.
        if (seen != first_rows_.end() && target.runs.at(row.run).status == killed) {
            first_rows_.erase(seen);
            target.runs.erase(row.run);
        } else if (seen != first_rows_.end()) {
            // The opposite order: the run already has a proper row, so the killed one is dropped
            // before any check for repeats or differences.
            if (row.figures.status == killed) return;
            // Tested before the hashes, so a repeat within one file is refused even when both rows
            // are identical.
            if (seen->second.file == file_index)
                throw input_error(zoq_evaluation::recorded_twice(where, row, record));
            if (seen->second.hash != compared)
                throw input_error(where + " and " + seen->second.where + " disagree about run " +
                                  std::to_string(row.run) + " of " +
                                  zoq_host::escaped(target.instance));
            // An agreeing repeat adds nothing, so the times kept are those of the row read first.
            return;
        }
        first_rows_.emplace(run_key, first_row{compared, file_index, where});
        recorded_run recorded;
        recorded.instance = row.track ? *row.track : row.instance->path;
        recorded.row = value;
        recorded.satisfied = row.figures.satisfied;
        recorded.status = row.figures.status;
        recorded.fuel_used = row.figures.fuel_used;
        recorded.max_memory_usage = row.figures.max_memory_usage;
        recorded.seconds = row.figures.seconds;
        target.runs.emplace(row.run, recorded);
    }

    results_set set_;
    std::size_t files_read_ = 0;
    // The configuration of each identity (a concrete track, or one
    // instance's configuration).
    std::map<std::string, std::size_t> groups_;
    // Groups already listed, as ascending indices. They serve only to recognize a repeat; the
    // order to show is in the set itself.
    std::vector<std::vector<std::size_t>> sorted_sets_, sorted_sweeps_;
    // Per configuration and run: a hash of its first row (without times)
    // and where that row was.
    struct first_row {
        std::string hash;
        std::size_t file = 0;
        std::string where;
    };
    // Has an entry exactly when the configuration's runs hold that run: both are filled and erased
    // together, which is why add_row can use runs.at() without a check.
    std::map<std::pair<std::size_t, std::uint64_t>, first_row> first_rows_;
};

}  // namespace

// Instance files with equal content share a key even under different paths; a track has no hash
// and is its own key.
std::string instance_key(const configuration &each) {
    return each.instance_hash ? *each.instance_hash : each.instance;
}

std::vector<std::vector<std::size_t>> results_set::by_configuration() const {
    return grouped(*this, [](const configuration &each) {
        nlohmann::json rest = each.identity;
        // A configuration has one of these two keys, and erasing a missing key does nothing, so
        // one function serves tracks and instance files alike.
        rest.erase("instance_hash");
        rest.erase("track");
        return rest.dump();
    });
}

std::vector<std::vector<std::size_t>> results_set::by_instance() const {
    return grouped(*this, instance_key);
}

results_set results_set::only(const std::vector<std::size_t> &kept) const {
    results_set made;
    std::map<std::size_t, std::size_t> renumbered;
    for (std::size_t index : kept) {
        // The map goes from old to new index: keeping {1, 3} gives 1 -> 0 and 3 -> 1, and a group
        // {3, 2, 1} becomes {1, 0}, its order preserved.
        renumbered.emplace(index, made.configurations.size());
        made.configurations.push_back(configurations[index]);
    }
    const auto regrouped = [&](const std::vector<std::vector<std::size_t>> &groups) {
        std::vector<std::vector<std::size_t>> result;
        for (const std::vector<std::size_t> &members : groups) {
            std::vector<std::size_t> left;
            for (std::size_t index : members)
                if (renumbered.count(index)) left.push_back(renumbered.at(index));
            if (!left.empty()) result.push_back(std::move(left));
        }
        return result;
    };
    made.sweeps = regrouped(sweeps);
    made.instance_sets = regrouped(instance_sets);
    return made;
}

std::vector<std::string> results_files(const std::vector<std::string> &arguments) {
    std::vector<std::string> files;
    for (const std::string &argument : arguments) {
        std::error_code error;
        // A path that does not exist is no directory either and passes through as a file; the
        // failure then shows when it is opened.
        if (!std::filesystem::is_directory(argument, error)) {
            files.push_back(argument);
            continue;
        }
        std::vector<std::string> inside;
        // The error-code forms keep a read failure from throwing. It ends the loop instead and is
        // reported below, so a partly read directory is never used.
        for (std::filesystem::directory_iterator entry(argument, error), end;
             !error && entry != end; entry.increment(error)) {
            if (entry->path().extension() != ".jsonl") continue;
            std::error_code kind;
            // If the kind cannot be determined the answer is false, and the entry is left out with
            // the note rather than ending the report.
            if (entry->is_regular_file(kind)) {
                inside.push_back(entry->path().string());
            } else {
                // A FIFO would block the report, a directory is no file.
                std::fprintf(stderr, "zoq report: leaving out '%s': not a regular file\n",
                             zoq_host::escaped(entry->path().string()).c_str());
            }
        }
        if (error)
            throw input_error("cannot read directory '" + zoq_host::escaped(argument) +
                              "': " + error.message());
        if (inside.empty())
            throw input_error("directory '" + zoq_host::escaped(argument) +
                              "' holds no *.jsonl results file");
        // Directory iteration has no set order, yet the first file read decides names and paths,
        // so sorting keeps reports repeatable. Only this directory's files are sorted; the
        // arguments stay in the order given.
        std::sort(inside.begin(), inside.end(), zoq_evaluation::natural_less);
        files.insert(files.end(), inside.begin(), inside.end());
    }
    return files;
}

namespace {

// An external solver's UNSATISFIABLE is not checked when it is recorded,
// but a checked model that any run of the report found for the same
// instance (the same file content, or the same track and run seed)
// refutes it: that run gave a wrong answer, and decided nothing.
void refute_unsatisfiable_claims(results_set &set) {
    const auto instance_of = [](const configuration &each, const recorded_run &run) {
        return each.instance_hash ? instance_key(each)
                                  : each.instance + " " + run.row.value("seed", std::string());
    };
    // All models are collected before any claim is judged, since a model may belong to a
    // configuration that comes after the claim.
    std::set<std::string> satisfiable;
    for (const configuration &each : set.configurations)
        for (const auto &[index, run] : each.runs)
            if (run.satisfied) satisfiable.insert(instance_of(each, run));
    for (configuration &each : set.configurations)
        for (auto &[index, run] : each.runs)
            if (run.status == "unsatisfiable" && satisfiable.count(instance_of(each, run)) != 0) {
                // Status and row are changed together, so that output taken from the stored JSON
                // agrees with figures computed from the status.
                run.status = wrong_unsatisfiable_status;
                run.row["status"] = run.status;
                run.row["error"] =
                    "it claims UNSATISFIABLE, and another run of the report found a model";
            }
}

}  // namespace

// The order of the paths matters only for what the first file settles, such as names, and for
// which of two agreeing rows is kept.
results_set read_results(const std::vector<std::string> &paths) {
    merger merged;
    for (const std::string &path : paths) merged.read_file(path);
    results_set set = merged.result();
    refute_unsatisfiable_claims(set);
    return set;
}

}  // namespace zoq_report
