#include "library/plugin_library.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "library/text_forms.h"

namespace zoq_host {

namespace {

#if defined(__aarch64__)
constexpr std::uint16_t this_machine = EM_AARCH64;
#elif defined(__x86_64__)
constexpr std::uint16_t this_machine = EM_X86_64;
#else
#error "the host knows the ELF machine of aarch64 and x86_64 only"
#endif

std::string machine_name(std::uint16_t machine) {
    switch (machine) {
        case EM_AARCH64: return "aarch64";
        case EM_X86_64: return "x86_64";
        case EM_386: return "i386";
        case EM_ARM: return "32-bit arm";
        case EM_RISCV: return "riscv";
        default: return "ELF machine " + std::to_string(machine);
    }
}

// The loader's own words for a file it cannot use are often misleading (a
// shared object for another processor is "No such file or directory"), so
// when dlopen fails on a path the host looks at the file: it must open, and
// an ELF file must be 64-bit and for this machine.  Anything else is left
// to dlopen's reason.
void check_loadable(const std::string &path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw plugin_load_error("cannot load the plug-in " + escaped(path) + ": " +
                                std::strerror(errno));
    Elf64_Ehdr header{};
    const ssize_t got = read(fd, &header, sizeof header);
    close(fd);
    if (got < static_cast<ssize_t>(EI_NIDENT) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return;
    if (header.e_ident[EI_CLASS] != ELFCLASS64)
        throw plugin_load_error("cannot load the plug-in " + escaped(path) +
                                ": it is a 32-bit ELF file, and this zoq runs on 64-bit " +
                                machine_name(this_machine));
    if (got >= static_cast<ssize_t>(sizeof header) && header.e_ident[EI_DATA] == ELFDATA2LSB &&
        header.e_machine != this_machine)
        throw plugin_load_error("cannot load the plug-in " + escaped(path) + ": it is built for " +
                                machine_name(header.e_machine) + ", and this zoq runs on " +
                                machine_name(this_machine));
}

}  // namespace

plugin_library::plugin_library(const std::string &path) : path_(path) {
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char *reason = dlerror();
        const std::string loader_reason = reason != nullptr ? reason : "unknown dlopen failure";
        // A name without a slash is looked up on the loader's search path,
        // not as a file here.
        if (path.find('/') != std::string::npos) check_loadable(path);
        throw plugin_load_error("cannot load the plug-in " + escaped(path) + ": " + loader_reason);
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
        dlclose(handle_);
        throw;
    }
}

plugin_library::~plugin_library() { dlclose(handle_); }

void *plugin_library::resolve(const char *name) {
    if (void *address = find_symbol(name)) return address;
    throw plugin_load_error("the plug-in " + escaped(path_) + " does not export the symbol '" +
                            name + "'");
}

void *plugin_library::find_symbol(const char *name) const noexcept { return dlsym(handle_, name); }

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
