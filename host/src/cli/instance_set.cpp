/*
 * Turns the command's arguments into a checked list of instances, each with its path and content
 * hash. Arguments are first expanded into one flat list of paths, from directories, lists or the
 * argument itself. Every path then goes through the same checks, whatever it came from: not
 * standard input, a regular file, and content not seen before. The first failure raises
 * input_error, so a caller gets the whole set or nothing. The result keeps the order of the
 * arguments, with a directory's members sorted in their place.
 */
#include "cli/instance_set.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <system_error>

#include "evaluation/content_hash.h"
#include "evaluation/natural_order.h"
#include "library/input_error.h"
#include "library/text_forms.h"

namespace zoq_cli {
namespace {

using zoq_host::input_error;

// A list names at most this many instances; more is not a list of ours.
constexpr std::size_t max_listed = 1'000'000;

// The names a directory's instance files have: DIMACS, plain or compressed.
bool has_instance_name(const std::string &name) {
    // The match is case-sensitive and needs something before the suffix: "a.cnf.gz" passes, while
    // a file named just ".cnf" does not.
    for (const char *suffix : {".cnf", ".cnf.gz", ".cnf.xz", ".cnf.bz2"})
        if (name.ends_with(suffix) && name.size() > std::strlen(suffix)) return true;
    return false;
}

// Why `path` (symbolic links followed) is not an instance file that can be
// read once per run, if it is not: a FIFO or a device would be read once
// for its hash, then block or differ when each run reads it again.  A path
// that cannot be looked at is left to the reading, which says why.
std::optional<std::string> not_an_instance_file(const std::string &path) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error) {
        // A separate error code keeps the first error intact, since its message goes into the
        // reason. If this lookup fails too, the path does not count as a link and is left to the
        // reading.
        std::error_code link_error;
        if (fs::is_symlink(fs::symlink_status(path, link_error)))
            return "a symbolic link that leads nowhere: " + error.message();
        return std::nullopt;
    }
    switch (status.type()) {
        case fs::file_type::regular: return std::nullopt;
        case fs::file_type::directory: return std::string("a directory");
        case fs::file_type::fifo: return std::string("a FIFO");
        case fs::file_type::socket: return std::string("a socket");
        case fs::file_type::block:
        case fs::file_type::character: return std::string("a device");
        default: return std::string("not a regular file");
    }
}

// The most members a message names; it counts the rest.
constexpr std::size_t most_named = 10;

// Looks at the directory's direct members only and does not descend. Members with other names are
// skipped before their type is looked at, so a subdirectory "old" is ignored while one named
// "old.cnf" is refused.
std::vector<std::string> directory_instances(const std::string &directory) {
    std::vector<std::string> found;
    std::vector<std::pair<std::string, std::string>> refused;  // path, reason
    std::error_code error;
    // Both the opening and each step report through `error` instead of throwing. A failure part
    // way ends the loop like a normal end would, so the check after it is what keeps a partial set
    // from being returned.
    for (std::filesystem::directory_iterator entry(directory, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string path = entry->path().string();
        if (!has_instance_name(entry->path().filename().string())) continue;
        if (const std::optional<std::string> reason = not_an_instance_file(path)) {
            refused.emplace_back(path, *reason);
            continue;
        }
        found.push_back(path);
    }
    if (error)
        throw input_error("cannot read the directory '" + zoq_host::escaped(directory) +
                          "': " + error.message());
    // A member dropped in silence would make the set another one.
    if (!refused.empty()) {
        // Directory iteration has no specified order; sorting makes the message the same each time
        // and fixes which members it names.
        std::sort(refused.begin(), refused.end(), [](const auto &a, const auto &b) {
            return zoq_evaluation::natural_less(a.first, b.first);
        });
        std::string named;
        // With 12 refused members, ten are named and ", and 2 more" follows.
        for (std::size_t i = 0; i < refused.size() && i < most_named; ++i)
            named += (i != 0 ? ", '" : "'") + zoq_host::escaped(refused[i].first) + "' (" +
                     refused[i].second + ")";
        if (refused.size() > most_named)
            named += ", and " + std::to_string(refused.size() - most_named) + " more";
        throw input_error("the directory '" + zoq_host::escaped(directory) + "' holds " +
                          std::to_string(refused.size()) +
                          " instance names that are not regular files: " + named +
                          "; remove them, or name the instances in an @LIST");
    }
    if (found.empty())
        throw input_error("the directory '" + zoq_host::escaped(directory) +
                          "' holds no instance files (*.cnf, *.cnf.gz, *.cnf.xz, *.cnf.bz2)");
    std::sort(found.begin(), found.end(), [](const std::string &a, const std::string &b) {
        return zoq_evaluation::natural_less(a, b);
    });
    return found;
}

// Entries are taken as written: a directory or an "@name" inside a list is not expanded but
// treated as a file path, and a relative path is resolved from the working directory, not from the
// list's place.
std::vector<std::string> listed_instances(const std::string &list) {
    const bool from_stdin = list == "-";
    std::ifstream file;
    if (!from_stdin) {
        file.open(list);
        if (!file)
            throw input_error("cannot read the instance list '" + zoq_host::escaped(list) + "'");
    }
    std::istream &in = from_stdin ? std::cin : file;
    std::vector<std::string> found;
    std::string line;
    for (std::uint64_t number = 1; std::getline(in, line); ++number) {
        // Lists with CRLF line ends work too: a line holding only "\r" becomes empty here and is
        // skipped below.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.front() == '#') continue;
        // Tested before the entry is added, so exactly max_listed entries pass and the next one
        // raises. Skipped lines do not count towards the limit, but they do count in the reported
        // line number.
        if (found.size() == max_listed)
            throw input_error(zoq_host::escaped(list) + ", line " + std::to_string(number) +
                              ": an instance list names at most " + std::to_string(max_listed) +
                              " instances");
        found.push_back(line);
    }
    // The loop also ends at a normal end of file; only bad() tells a read error from that, and
    // without it a cut-off list would pass as complete.
    if (in.bad())
        throw input_error("cannot read the instance list '" + zoq_host::escaped(list) + "'");
    return found;
}

}  // namespace

std::vector<zoq_evaluation::instance_entry> instance_set(
    const std::vector<std::string> &arguments) {
    std::vector<std::string> paths;
    for (const std::string &argument : arguments) {
        std::vector<std::string> named;
        // A lone "@" is taken as a path. The list form is tested before the directory form, so a
        // directory whose name starts with "@" has to be given as "./@name".
        if (argument.size() > 1 && argument.front() == '@')
            named = listed_instances(argument.substr(1));
        else if (std::error_code error; std::filesystem::is_directory(argument, error))
            named = directory_instances(argument);
        else
            named = {argument};
        paths.insert(paths.end(), named.begin(), named.end());
    }
    // Reached with no arguments or with lists that hold only skipped lines; an empty directory has
    // already raised its own error.
    if (paths.empty()) throw input_error("the instance list names no instance");
    std::vector<zoq_evaluation::instance_entry> made;
    std::map<std::string, std::string> path_of_hash;
    for (const std::string &path : paths) {
        if (path == "-")
            throw input_error(
                "evaluate reads each instance once per run, so standard input (-) cannot be "
                "one: save it to a file (a list of instances on standard input is @-)");
        // Directory members passed this check already; here it covers plain arguments and list
        // entries. It must come before the hashing, which would otherwise open a FIFO and could
        // block.
        if (const std::optional<std::string> reason = not_an_instance_file(path))
            throw input_error("the instance '" + zoq_host::escaped(path) + "' is " + *reason +
                              ", not a regular file: each run reads its instance again, so " +
                              "save it to a file first");
        zoq_evaluation::instance_entry instance{
            path, zoq_evaluation::file_content_hash(path, "the instance file")};
        // emplace leaves an existing entry alone, so on a repeat `seen` points at the first path
        // with this hash. The same path given twice is caught here as well.
        const auto [seen, fresh] = path_of_hash.emplace(instance.hash, path);
        if (!fresh)
            throw input_error("'" + zoq_host::escaped(path) + "' and '" +
                              zoq_host::escaped(seen->second) +
                              "' hold the same instance (their bytes are the same): give it once");
        made.push_back(std::move(instance));
    }
    return made;
}

}  // namespace zoq_cli
