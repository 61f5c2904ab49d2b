/*
 * Turns a command template into a program path and, for each run, an argument list.
 * parse_solver_command does the work that can fail on the template once: it splits the text into
 * words, checks the placeholders and finds the executable. command_arguments then walks the stored
 * words again and fills in the file and seed. Values go in after splitting, so a path with blanks
 * or quotes stays a single argument.
 */
#include "evaluation/solver_command.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>

#include "library/input_error.h"

namespace zoq_evaluation {
namespace {

using zoq_host::input_error;

// Templates longer than this are not commands of ours.
constexpr std::size_t max_template_bytes = 1 << 16;

input_error bad_template(const std::string &text, const std::string &detail) {
    return input_error("invalid --solver '" + zoq_host::escaped(text) + "': " + detail);
}

// Splits much like a POSIX shell, with quoting but no expansion of variables or patterns. Quoted
// and plain pieces that touch form one word: a'b c'd gives "ab cd".
std::vector<std::string> split_words(const std::string &text) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c == ' ' || c == '\t') {
            if (in_word) words.push_back(std::move(word));
            word.clear();
            in_word = false;
            continue;
        }
        // Set before the quotes are looked at, so that '' counts as an empty word instead of
        // vanishing.
        in_word = true;
        if (c == '\'') {
            const std::size_t end = text.find('\'', at + 1);
            if (end == std::string::npos) throw bad_template(text, "a single quote is not closed");
            word.append(text, at + 1, end - at - 1);
            at = end;
        } else if (c == '"') {
            for (++at;; ++at) {
                if (at == text.size()) throw bad_template(text, "a double quote is not closed");
                if (text[at] == '"') break;
                // Inside double quotes a backslash escapes just these four characters and stays as
                // text before any other, so "a\b" keeps its backslash.
                if (text[at] == '\\' && at + 1 < text.size() &&
                    std::string_view("\\\"$`").find(text[at + 1]) != std::string_view::npos)
                    ++at;
                word += text[at];
            }
        } else if (c == '\\') {
            if (at + 1 == text.size()) throw bad_template(text, "it ends in a lone backslash");
            word += text[++at];
        } else if (c == '\n' || c == '\r' || c == '\0') {
            throw bad_template(text, "it holds a line break or a NUL byte");
        } else {
            word += c;
        }
    }
    if (in_word) words.push_back(std::move(word));
    return words;
}

// Directories usually pass the X_OK test as well, hence the check for a regular file.
bool is_executable_file(const std::string &path) {
    struct stat status{};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

std::string resolved_program(const std::string &text, const std::string &program) {
    if (program.find('/') != std::string::npos) {
        // Made absolute so that the path still names this file if the working directory changes
        // later.
        const std::string path = std::filesystem::absolute(program).lexically_normal().string();
        if (!is_executable_file(path))
            throw bad_template(text,
                               "'" + zoq_host::escaped(program) + "' is not an executable file");
        return path;
    }
    const char *search = std::getenv("PATH");
    // execvp's default when PATH is unset.
    const std::string directories = search != nullptr ? search : "/bin:/usr/bin";
    // Walks the colon-separated entries, where an empty one means the current directory: "/a::/b"
    // tries /a, then ".", then /b. Without a further colon, std::min turns npos into the text's
    // length, which marks the last entry.
    for (std::size_t start = 0;;) {
        const std::size_t colon = std::min(directories.find(':', start), directories.size());
        const std::string directory = directories.substr(start, colon - start);
        const std::string candidate =
            (directory.empty() ? std::string(".") : directory) + "/" + program;
        if (is_executable_file(candidate))
            return std::filesystem::absolute(candidate).lexically_normal().string();
        if (colon == directories.size()) break;
        start = colon + 1;
    }
    throw bad_template(text, "no executable '" + zoq_host::escaped(program) + "' on PATH");
}

// Calls `take_text(piece)` and `take_placeholder(name)` for the word's
// parts, in order; raises for an unknown or unclosed placeholder.
template <typename Text, typename Placeholder>
void each_part(const std::string &text, const std::string &word, const Text &take_text,
               const Placeholder &take_placeholder) {
    for (std::size_t at = 0; at < word.size(); ++at) {
        const char c = word[at];
        // Doubled braces are tested first, so "{{file}}" gives the plain text "{file}" and no
        // placeholder. In "{file}}}" the placeholder ends at the first closing brace and the
        // remaining pair gives one "}".
        if ((c == '{' || c == '}') && at + 1 < word.size() && word[at + 1] == c) {
            take_text(std::string(1, c));
            ++at;
        } else if (c == '{') {
            const std::size_t end = word.find('}', at);
            if (end == std::string::npos)
                throw bad_template(text, "a '{' without its '}' (write {{ for a brace)");
            const std::string name = word.substr(at + 1, end - at - 1);
            if (name != "file" && name != "seed" && name != "seedhex")
                throw bad_template(text, "unknown placeholder {" + zoq_host::escaped(name) +
                                             "}: the placeholders are {file}, {seed} and "
                                             "{seedhex} (write {{ and }} for braces)");
            take_placeholder(name);
            at = end;
        } else if (c == '}') {
            throw bad_template(text, "a '}' without its '{' (write }} for a brace)");
        } else {
            take_text(std::string(1, c));
        }
    }
}

}  // namespace

// Throws input_error for a bad template, so a returned command has at least one word, a {file}
// outside the program's name, and placeholders that each_part accepts.
solver_command parse_solver_command(const std::string &text) {
    if (text.size() > max_template_bytes)
        throw input_error("invalid --solver: longer than " + std::to_string(max_template_bytes) +
                          " bytes");
    solver_command made;
    made.text = text;
    made.words = split_words(text);
    if (made.words.empty()) throw bad_template(text, "it names no program");
    bool names_file = false;
    // A dry run of the expansion: the text is discarded, and each_part throws here for a bad word
    // instead of later, when a run's arguments are built.
    for (std::size_t index = 0; index < made.words.size(); ++index)
        each_part(
            text, made.words[index], [](const std::string &) {},
            [&](const std::string &name) {
                // The program is looked up once, before any file or seed is known, so its name
                // can't depend on them.
                if (index == 0) throw bad_template(text, "the program's name holds a placeholder");
                names_file = names_file || name == "file";
            });
    if (!names_file) throw bad_template(text, "it never names the instance: add {file}");
    made.executable = resolved_program(text, made.words.front());
    return made;
}

std::vector<std::string> command_arguments(const solver_command &command, const std::string &file,
                                           const zoq_host::seed_bytes &seed) {
    // The resolved path stands in for the first word, which is why the loop starts at 1.
    std::vector<std::string> arguments{command.executable};
    for (std::size_t index = 1; index < command.words.size(); ++index) {
        std::string argument;
        each_part(
            command.text, command.words[index],
            [&](const std::string &piece) { argument += piece; },
            [&](const std::string &name) {
                // The inserted value is not scanned again, so braces in a file's name stay as they
                // are.
                argument += name == "file"   ? file
                            : name == "seed" ? std::to_string(solver_seed(seed))
                                             : zoq_host::seed_text(seed);
            });
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

// Reads bytes 0-7 as a little-endian number and keeps its low 31 bits, so the result also fits a
// signed 32-bit integer. Bytes 01 02 followed by zeros give 513; four ff bytes followed by zeros
// give 4294967295 mod 2^31 = 2147483647.
std::uint32_t solver_seed(const zoq_host::seed_bytes &seed) {
    std::uint64_t word = 0;
    for (int byte = 7; byte >= 0; --byte) word = word << 8 | seed[static_cast<std::size_t>(byte)];
    return static_cast<std::uint32_t>(word % (std::uint64_t{1} << 31));
}

// Takes the last path component of the program as the template wrote it, not of the resolved path:
// "/opt/x/solver" and "solver" both give "solver".
std::string default_solver_name(const solver_command &command) {
    const std::string &program = command.words.front();
    return program.substr(program.rfind('/') == std::string::npos ? 0 : program.rfind('/') + 1);
}

}  // namespace zoq_evaluation
