/*
 * Expands the command's arguments into one flat list of paths, then hashes each file so that
 * repeated contents are refused. Arguments keep their order; a directory is sorted within itself,
 * a list keeps its line order, and the combined set is not sorted again. An argument that cannot
 * be expanded throws, so the caller gets the whole set or nothing.
 */
#include "cli/instance_set.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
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

std::vector<std::string> directory_instances(const std::string &directory) {
    std::vector<std::string> found;
    std::error_code error;
    // A failed open or step sets `error` and ends the loop. Subdirectories are not entered.
    for (std::filesystem::directory_iterator entry(directory, error), end; !error && entry != end;
         entry.increment(error)) {
        // A failed type check only skips the entry, since increment() resets `error` before the
        // loop tests it. A file named just ".cnf" has no extension and is passed over.
        if (entry->path().extension() == ".cnf" && entry->is_regular_file(error))
            found.push_back(entry->path().string());
    }
    if (error)
        throw input_error("cannot read the directory '" + zoq_host::escaped(directory) +
                          "': " + error.message());
    if (found.empty())
        throw input_error("the directory '" + zoq_host::escaped(directory) +
                          "' holds no .cnf files");
    // Directory iteration has no defined order, so sorting keeps the set's order the same between
    // runs.
    std::sort(found.begin(), found.end(), [](const std::string &a, const std::string &b) {
        return zoq_evaluation::natural_less(a, b);
    });
    return found;
}

std::vector<std::string> listed_instances(const std::string &list) {
    std::ifstream in(list);
    if (!in) throw input_error("cannot read the instance list '" + zoq_host::escaped(list) + "'");
    std::vector<std::string> found;
    std::string line;
    // Counts skipped lines too, so the number in the message matches the line in the file.
    for (std::uint64_t number = 1; std::getline(in, line); ++number) {
        // Lets lists with CRLF line ends work; a blank CRLF line becomes empty here and is then
        // skipped.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.front() == '#') continue;
        // Tested before the push, so exactly max_listed names pass and the next one throws.
        if (found.size() == max_listed)
            throw input_error(zoq_host::escaped(list) + ", line " + std::to_string(number) +
                              ": an instance list names at most " + std::to_string(max_listed) +
                              " instances");
        // Taken literally: a listed directory or @LIST is not expanded, and a relative path is not
        // resolved against the list's own directory.
        found.push_back(line);
    }
    // getline stops alike at the end of the file and on a read error; bad() tells them apart, so a
    // truncated list is not accepted.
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
        // A lone "@" is an ordinary path. If is_directory fails, the argument also stays a path,
        // and the hashing below has to deal with it.
        if (argument.size() > 1 && argument.front() == '@')
            named = listed_instances(argument.substr(1));
        else if (std::error_code error; std::filesystem::is_directory(argument, error))
            named = directory_instances(argument);
        else
            named = {argument};
        paths.insert(paths.end(), named.begin(), named.end());
    }
    // Reached with no arguments, or with lists holding only comments and blank lines.
    if (paths.empty()) throw input_error("the instance list names no instance");
    std::vector<zoq_evaluation::instance_entry> made;
    std::map<std::string, std::string> path_of_hash;
    for (const std::string &path : paths) {
        zoq_evaluation::instance_entry instance{
            path, zoq_evaluation::file_content_hash(path, "the instance file")};
        // emplace leaves an existing entry alone, so on a repeat `seen` still holds the first path
        // for the message. Naming one path twice is caught the same way.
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
