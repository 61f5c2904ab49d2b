// Bad input from the user: a malformed file, option or value.  The `zoq`
// command reports the message and exits with status 2 without running
// anything.
#pragma once

#include <stdexcept>
#include <string>

namespace zoq_host {

class input_error : public std::runtime_error {
public:
    explicit input_error(const std::string &message) : std::runtime_error(message) {}
};

}  // namespace zoq_host
