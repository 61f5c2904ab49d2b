/*
 * Loads a plug-in with dlopen and looks up its functions and counters by name. The constructor
 * either finds every symbol it requires or throws with the handle closed again. The stored
 * pointers lead into the loaded library, so they must not be used after the destructor has closed
 * it.
 */
#include "plugin_library.h"

#include <dlfcn.h>

namespace zoq_host {

plugin_library::plugin_library(const std::string &path) : path_(path) {
    // RTLD_NOW binds undefined functions here, so a missing one fails the load and not a later
    // call. RTLD_LOCAL keeps the plug-in's symbols out of the lookup for libraries loaded
    // afterwards.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char *reason = dlerror();
        throw plugin_load_error("cannot load the plug-in " + path + ": " +
                                (reason != nullptr ? reason : "unknown dlopen failure"));
    }
    try {
        entry_point_ = reinterpret_cast<zoq_entry_point_fn>(resolve("entry_point"));
        help_ = reinterpret_cast<zoq_help_fn>(resolve("help"));
        fuel_remaining_ = static_cast<std::int64_t *>(resolve("__fuel_remaining"));
        runtime_signature_ = static_cast<std::uint64_t *>(resolve("__runtime_signature"));
        curr_memory_usage_ = static_cast<std::int64_t *>(resolve("__curr_memory_usage"));
        total_memory_usage_ = static_cast<std::int64_t *>(resolve("__total_memory_usage"));
        max_memory_usage_ = static_cast<std::int64_t *>(resolve("__max_memory_usage"));
    } catch (...) {
        // The destructor does not run when the constructor throws, so the handle has to be closed
        // here.
        dlclose(handle_);
        throw;
    }
}

plugin_library::~plugin_library() { dlclose(handle_); }

void *plugin_library::resolve(const char *name) {
    dlerror();
    void *address = dlsym(handle_, name);
    if (address == nullptr)
        throw plugin_load_error("the plug-in " + path_ + " does not export the symbol '" + name +
                                "'");
    return address;
}

// For optional symbols: an absent one gives null, where resolve would throw.
void *plugin_library::find_symbol(const char *name) const noexcept {
    return dlsym(handle_, name);
}

plugin_counters plugin_library::read_counters() const noexcept {
    // The plug-in changes the counters with relaxed atomics; no call is
    // running when the host reads them.
    plugin_counters counters;
    counters.fuel_remaining = __atomic_load_n(fuel_remaining_, __ATOMIC_RELAXED);
    counters.runtime_signature = __atomic_load_n(runtime_signature_, __ATOMIC_RELAXED);
    counters.curr_memory_usage = __atomic_load_n(curr_memory_usage_, __ATOMIC_RELAXED);
    counters.total_memory_usage = __atomic_load_n(total_memory_usage_, __ATOMIC_RELAXED);
    counters.max_memory_usage = __atomic_load_n(max_memory_usage_, __ATOMIC_RELAXED);
    return counters;
}

}  // namespace zoq_host
