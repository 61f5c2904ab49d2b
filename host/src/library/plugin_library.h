// A loaded plug-in: the shared object and the seven symbols a host uses.
//
// Loading needs the process to define the allocation entry points (zoq_alloc
// and friends) in its global symbol scope: executables link
// zoq_host_allocator, whose link options export them.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "zoq/plugin_abi.h"

namespace zoq_host {

// The shared object cannot be opened, or lacks one of the seven symbols.
class plugin_load_error : public std::runtime_error {
public:
    explicit plugin_load_error(const std::string &message) : std::runtime_error(message) {}
};

// The five exported counters, as read after a call.
struct plugin_counters {
    std::int64_t fuel_remaining = 0;
    std::uint64_t runtime_signature = 0;
    std::int64_t curr_memory_usage = 0;
    std::int64_t total_memory_usage = 0;
    std::int64_t max_memory_usage = 0;
};

class plugin_library {
public:
    // dlopen(path, RTLD_NOW | RTLD_LOCAL) and resolve every symbol.
    explicit plugin_library(const std::string &path);
    ~plugin_library();
    plugin_library(const plugin_library &) = delete;
    plugin_library &operator=(const plugin_library &) = delete;

    zoq_entry_point_fn entry_point() const noexcept { return entry_point_; }
    zoq_help_fn help() const noexcept { return help_; }

    plugin_counters read_counters() const noexcept;
    // Another exported symbol's address, or null when the plug-in has none
    // of that name (a build-specific export, such as the profile's table).
    void *find_symbol(const char *name) const noexcept;
    void set_fuel_remaining(std::int64_t fuel) noexcept { *fuel_remaining_ = fuel; }

private:
    void *resolve(const char *name);

    std::string path_;
    void *handle_ = nullptr;
    zoq_entry_point_fn entry_point_ = nullptr;
    zoq_help_fn help_ = nullptr;
    std::int64_t *fuel_remaining_ = nullptr;
    std::uint64_t *runtime_signature_ = nullptr;
    std::int64_t *curr_memory_usage_ = nullptr;
    std::int64_t *total_memory_usage_ = nullptr;
    std::int64_t *max_memory_usage_ = nullptr;
};

}  // namespace zoq_host
