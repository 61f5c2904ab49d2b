#include "cli/pending_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "library/input_error.h"
#include "library/text_forms.h"

namespace zoq_cli {

pending_file::pending_file(std::string path, const std::string &what)
    : path_(static_cast<std::string &&>(path)),
      pending_path_(path_ + ".partial-" + std::to_string(getpid())) {
    // Created here, exclusively and with the mode a new file of the path
    // would get, so that nothing else's file is taken over.
    const int descriptor =
        open(pending_path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0)
        throw zoq_host::input_error("cannot write " + what + " '" + zoq_host::escaped(path_) +
                                    "': " + std::strerror(errno));
    close(descriptor);
    stream_.open(pending_path_, std::ios::binary | std::ios::trunc);
    if (!stream_) {
        std::remove(pending_path_.c_str());
        throw zoq_host::input_error("cannot write " + what + " '" + zoq_host::escaped(path_) + "'");
    }
}

pending_file::~pending_file() {
    if (!committed_) {
        stream_.close();
        std::remove(pending_path_.c_str());
    }
}

bool pending_file::commit() {
    stream_.close();
    if (!stream_ || std::rename(pending_path_.c_str(), path_.c_str()) != 0) return false;
    committed_ = true;
    return true;
}

}  // namespace zoq_cli
