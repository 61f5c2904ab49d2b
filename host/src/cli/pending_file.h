// A file that appears under its name only once it is complete.
//
// The contents go to a file of its own beside the path, which commit()
// renames over the path; until then a file already at the path stays as it
// was, and a pending file that is not committed is removed.  A command that
// writes its result only after a long run opens the pending file first, so
// that a path it cannot write fails at once, and a run that fails leaves
// neither an empty file nor a truncated earlier one.
#pragma once

#include <fstream>
#include <string>

namespace zoq_cli {

class pending_file {
public:
    // Creates the file beside `path`; raises zoq_host::input_error, naming
    // `what` and the path with the system's reason, when it cannot.
    pending_file(std::string path, const std::string &what);
    ~pending_file();
    pending_file(const pending_file &) = delete;
    pending_file &operator=(const pending_file &) = delete;

    std::ofstream &stream() { return stream_; }

    // Closes the contents and renames them over the path.  False, with the
    // pending file removed, when a write, the close or the rename failed.
    bool commit();

private:
    std::string path_;
    std::string pending_path_;
    std::ofstream stream_;
    bool committed_ = false;
};

}  // namespace zoq_cli
