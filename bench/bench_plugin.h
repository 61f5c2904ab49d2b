// A built plug-in loaded into a benchmark: its entry_point and fuel counter.
//
// RTLD_LOCAL, so that the metered and the unmetered plug-in (which export
// the same names) can be loaded into one process side by side.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "bench_instances.h"
#include "zoq/plugin_abi.h"

namespace zoq_bench {

class plugin {
public:
    explicit plugin(const char *path) : handle_(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
        if (!handle_)
            throw std::runtime_error(std::string("cannot load ") + path + ": " + dlerror());
        entry_point_ = reinterpret_cast<zoq_entry_point_fn>(resolve("entry_point"));
        fuel_remaining_ = static_cast<std::int64_t *>(resolve("__fuel_remaining"));
    }
    ~plugin() { dlclose(handle_); }
    plugin(const plugin &) = delete;
    plugin &operator=(const plugin &) = delete;

    // One call without hyperparameters; returns its seconds and fuel.  A
    // call that returns an error ends the benchmark: its figures would be
    // meaningless.
    struct call_cost {
        double seconds;
        std::int64_t fuel;
    };
    call_cost solve(const zoq_challenge &challenge) {
        static constexpr std::int64_t budget = INT64_MAX / 2;
        const zoq_save_solution_table table = discarding_table();
        zoq_text no_text{ZOQ_TEXT_ABSENT, nullptr, 0};
        *fuel_remaining_ = budget;
        const auto start = clock_type::now();
        zoq_error *error = entry_point_(&challenge, nullptr, &table, &no_text);
        const double seconds = seconds_since(start);
        if (error) {
            std::fprintf(stderr, "entry_point failed: %s\n", error->message);
            error->release(error);
            std::exit(1);
        }
        return {seconds, budget - *fuel_remaining_};
    }

private:
    void *resolve(const char *name) {
        void *symbol = dlsym(handle_, name);
        if (!symbol) throw std::runtime_error(std::string("missing symbol ") + name);
        return symbol;
    }

    void *handle_;
    zoq_entry_point_fn entry_point_ = nullptr;
    std::int64_t *fuel_remaining_ = nullptr;
};

}  // namespace zoq_bench
