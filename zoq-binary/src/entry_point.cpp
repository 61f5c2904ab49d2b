// The plug-in's exported boundary: entry_point and help, around the
// algorithm the build chose (plugin_algorithm.h).
//
// entry_point owns the hyperparameter text from the moment it is called,
// turns it into a map, and runs the solver inside the one fault capture of
// the module: whatever faults, in parsing or in the solver, the host gets
// the error "Panic occurred calling solve_challenge" and nothing unwinds
// past this file.  Every path commits the thread's metering before it
// returns.
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "error_value.h"
#include "fault.h"
#include "json/reader.h"
#include "memory/host_allocation.h"
#include "metering.h"
#include "plugin_algorithm.h"
#include "zoq/plugin_abi.h"

#define ZOQ_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

namespace solver = zoq_plugin_algorithm;

// The text buffer the host handed over; released exactly once, when the
// scope that took it ends (before the solver runs, or while a parse fault
// unwinds).  A capacity of 0 means a dummy address that is not ours to free.
class owned_text {
public:
    explicit owned_text(const zoq_text &record) noexcept
        : data_(record.data), capacity_(record.capacity), length_(record.length) {}
    owned_text(const owned_text &) = delete;
    owned_text &operator=(const owned_text &) = delete;
    ~owned_text() {
        if (capacity_ != 0) zoq::memory::deallocate(data_, capacity_, 1);
    }

    const std::uint8_t *data() const noexcept { return data_; }
    std::uint64_t length() const noexcept { return length_; }

private:
    std::uint8_t *data_;
    std::uint64_t capacity_;
    std::uint64_t length_;
};

// Where the fault report of a failed parse says it was raised: the place
// that the framework's own plug-ins name for their unwrap of the parse, so
// that a report reads the same whichever plug-in wrote it.
constexpr zoq::source_place parse_fault_place{"zoq-binary/src/entry_point", 25, 102};

std::optional<zoq::json::object> read_hyperparameters(const zoq_text &record) {
    if (record.capacity == ZOQ_TEXT_ABSENT) return std::nullopt;
    owned_text text(record);
    return zoq::json::parse_object_or_fault(text.data(), text.length(), parse_fault_place);
}

zoq_error *run(const zoq_challenge *challenge, void *save_solution_context,
               const zoq_save_solution_table *save_solution_table, zoq_text *hyperparameters) {
    std::optional<zoq::json::object> map = read_hyperparameters(*hyperparameters);
    return solver::solve_challenge(challenge, save_solution_context, save_solution_table,
                                   map ? &*map : nullptr);
}

}  // namespace

ZOQ_EXPORT zoq_error *entry_point(const zoq_challenge *challenge, void *save_solution_context,
                                  const zoq_save_solution_table *save_solution_table,
                                  zoq_text *hyperparameters) {
    zoq_error *result;
    try {
        result = run(challenge, save_solution_context, save_solution_table, hyperparameters);
    } catch (...) {
        // The fault was reported when it was raised; the frames it unwound
        // have released what they held.
        result = zoq::panic_error();
    }
    __commit_tls();
    return result;
}

// help has no capture that turns a fault into a result: a fault while
// printing (standard output cannot be written) was reported when it was
// raised, and cannot unwind past the exported function, so the process ends
// here with the runtime's own words for that.
void print_help() noexcept {
    try {
        solver::help();
    } catch (...) {
        std::fputs("panic in a function that cannot unwind\n", stderr);
        std::abort();
    }
}

ZOQ_EXPORT void help() {
    print_help();
    __commit_tls();
}
