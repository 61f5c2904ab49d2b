#include "command_line.h"

#include <climits>
#include <unistd.h>

#include "input_error.h"

namespace zoq_cli {

std::optional<std::string> parsed_arguments::option(const std::string &name) const {
    const auto found = options.find(name);
    if (found == options.end()) return std::nullopt;
    return found->second;
}

parsed_arguments parse_arguments(const std::vector<std::string> &arguments,
                                 const std::set<std::string> &value_options,
                                 const std::set<std::string> &flag_options) {
    using zoq_host::input_error;
    parsed_arguments parsed;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        if (argument.size() < 3 || argument.compare(0, 2, "--") != 0) {
            parsed.positional.push_back(argument);
            continue;
        }
        const std::size_t equals = argument.find('=');
        const std::string name = argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        if (flag_options.count(name) != 0) {
            if (equals != std::string::npos) throw input_error("--" + name + " takes no value");
            parsed.flags.insert(name);
            continue;
        }
        if (value_options.count(name) == 0) throw input_error("unknown option --" + name);
        std::string value;
        if (equals != std::string::npos) {
            value = argument.substr(equals + 1);
        } else if (i + 1 < arguments.size()) {
            value = arguments[++i];
        } else {
            throw input_error("--" + name + " needs a value");
        }
        if (!parsed.options.emplace(name, value).second)
            throw input_error("--" + name + " is given twice");
    }
    return parsed;
}

zoq_host::seed_bytes seed_option(const parsed_arguments &arguments) {
    return zoq_host::parse_seed(arguments.option("seed").value_or(std::string(64, '0')));
}

std::string plugin_path(const parsed_arguments &arguments) {
    if (auto chosen = arguments.option("plugin")) return *chosen;
    // The build puts this executable in <build>/host/ and the plug-in in
    // <build>/; fall back to the path the build baked in.
    char executable[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", executable, sizeof executable - 1);
    if (length > 0) {
        std::string path(executable, static_cast<std::size_t>(length));
        const std::size_t slash = path.rfind('/');
        if (slash != std::string::npos) {
            const std::string candidate = path.substr(0, slash) + "/../libzoq.so";
            if (access(candidate.c_str(), R_OK) == 0) return candidate;
        }
    }
    return ZOQ_DEFAULT_PLUGIN;
}

}  // namespace zoq_cli
