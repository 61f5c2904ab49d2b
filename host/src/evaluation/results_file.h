// The JSON Lines file an evaluation records its runs in: the configuration
// line, then one row per finished run.
//
// Nothing that was recorded is lost, whenever the writer dies: each row
// goes out whole in one write(2) on an unbuffered descriptor before its run
// counts as done, so a killed writer leaves every earlier row and at most
// one torn last line (without its newline).  A write that fails part-way (a
// full disk) is cut back off the file before the error is reported.
//
// Opening a file that exists resumes it: its configuration line is handed
// to the caller to accept, rows are handed to the caller to check and
// count, and a torn last line is cut off.  An evaluation that grows gets
// the given configuration line in place of the old one: a copy with the new
// line and the same rows, locked before it takes the file's name with
// rename(2), so that the file is whole at every moment.  An exclusive
// flock(2) keeps a second writer out for as long as the object lives.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace zoq_evaluation {

// Lines longer than this are not rows of ours: a file that has one is
// refused instead of read into memory.
inline constexpr std::size_t max_line_bytes = 1 << 20;

// Reads `path` line by line, calling `on_line(text, line_number)` for each
// complete line (without its newline); returns the bytes up to the end of
// the last complete line, and sets `torn` when bytes follow it.  Raises
// zoq_host::input_error when the file cannot be read or a line is too long.
std::uint64_t read_complete_lines(
    int fd, const std::string &path,
    const std::function<void(const std::string &, std::uint64_t)> &on_line, bool &torn);

class results_file {
public:
    // The configuration line found, parsed; the callback raises
    // zoq_host::input_error when it refuses it, and returns true when the
    // given line is to replace it.
    using configuration_check = std::function<bool(const nlohmann::json &line)>;
    // Each recorded row, parsed, with its line number.  The callback raises
    // zoq_host::input_error for a row it refuses.
    using row_check = std::function<void(const nlohmann::json &row, std::uint64_t line)>;

    // Creates the file with its configuration line, or resumes it.  Raises
    // zoq_host::input_error, leaving the file as it was, when another
    // process holds it, its first line is not a JSON object or either
    // callback refuses what it found.
    results_file(const std::string &path, const nlohmann::ordered_json &configuration,
                 const configuration_check &check_configuration, const row_check &check_row);
    ~results_file();
    results_file(const results_file &) = delete;
    results_file &operator=(const results_file &) = delete;

    // Appends one line (a newline is added); raises std::runtime_error when
    // the write fails, after cutting off what part of it was written.
    void append(const std::string &line);

    bool dropped_torn_line() const { return dropped_torn_line_; }

private:
    // Replaces the first `old_line_bytes` bytes (the configuration line
    // and its newline) with `line` and a newline.
    void replace_first_line(const std::string &line, std::uint64_t old_line_bytes);

    std::string path_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
    bool dropped_torn_line_ = false;
};

}  // namespace zoq_evaluation
