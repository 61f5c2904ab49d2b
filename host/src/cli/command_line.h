// The `zoq` command's argument handling: options "--name VALUE" (or
// "--name=VALUE"), flags "--name", and positional arguments.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "text_forms.h"

namespace zoq_cli {

struct parsed_arguments {
    std::map<std::string, std::string> options;
    std::set<std::string> flags;
    std::vector<std::string> positional;

    std::optional<std::string> option(const std::string &name) const;
    bool flag(const std::string &name) const { return flags.count(name) != 0; }
};

// Raises zoq_host::input_error for an unknown option, a missing value or an
// option given twice.
parsed_arguments parse_arguments(const std::vector<std::string> &arguments,
                                 const std::set<std::string> &value_options,
                                 const std::set<std::string> &flag_options);

// --seed, or the all-zero seed when it is not given.
zoq_host::seed_bytes seed_option(const parsed_arguments &arguments);

// The plug-in a command loads: --plugin, or the libzoq.so of the build tree
// this executable belongs to.
std::string plugin_path(const parsed_arguments &arguments);

}  // namespace zoq_cli
