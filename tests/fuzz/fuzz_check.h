// What a fuzz target does when a property fails: report what broke and
// abort, so libFuzzer keeps the input as a crash artifact.  The check stays
// on in every build type (it is not assert).
//
// The report goes through the sanitizers' own report channel, since the
// fuzzers run with the code's standard error closed (-close_fd_mask) to
// keep its fault reports out of the log.
#pragma once

#include <sanitizer/common_interface_defs.h>

#include <cstdio>
#include <cstdlib>

namespace zoq_fuzz {

[[noreturn]] inline void fail_check(const char *file, int line, const char *condition,
                                    const char *detail) {
    char report[1024];
    std::snprintf(report, sizeof report, "%s:%d: check failed: %s%s%s", file, line, condition,
                  detail[0] != '\0' ? ": " : "", detail);
    __sanitizer_report_error_summary(report);
    std::abort();
}

}  // namespace zoq_fuzz

// ZOQ_FUZZ_CHECK(condition) or ZOQ_FUZZ_CHECK(condition, "format", ...): the
// optional printf-style detail says what was found instead.
#define ZOQ_FUZZ_CHECK(condition, ...)                                              \
    do {                                                                            \
        if (!(condition)) {                                                         \
            char zoq_fuzz_detail[768];                                              \
            std::snprintf(zoq_fuzz_detail, sizeof zoq_fuzz_detail, "" __VA_ARGS__); \
            zoq_fuzz::fail_check(__FILE__, __LINE__, #condition, zoq_fuzz_detail);  \
        }                                                                           \
    } while (false)
