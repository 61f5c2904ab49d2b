// Bad input from the user: a malformed file, option or value.  The `zoq`
// command reports the message and exits with status 2 without running
// anything.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace zoq_host {

class input_error : public std::runtime_error {
public:
    explicit input_error(const std::string &message) : std::runtime_error(message) {}
    // With the text of others that explains it (a plug-in's fault report),
    // which the command prints below the message, each line escaped on its
    // own, so that its lines stay lines and none reads as the command's.
    input_error(const std::string &message, std::string details)
        : std::runtime_error(message), details_(std::move(details)) {}

    const std::string &details() const noexcept { return details_; }

private:
    std::string details_;
};

}  // namespace zoq_host
