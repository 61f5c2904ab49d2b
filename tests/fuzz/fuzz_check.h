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

#define ZOQ_FUZZ_CHECK(condition, ...)                                                       \
    do {                                                                                     \
        if (!(condition)) {                                                                  \
            char zoq_fuzz_detail[768];                                                       \
            std::snprintf(zoq_fuzz_detail, sizeof zoq_fuzz_detail, "" __VA_ARGS__);          \
            char zoq_fuzz_report[1024];                                                      \
            std::snprintf(zoq_fuzz_report, sizeof zoq_fuzz_report, "%s:%d: check failed: %s%s%s", \
                          __FILE__, __LINE__, #condition, zoq_fuzz_detail[0] ? ": " : "",   \
                          zoq_fuzz_detail);                                                  \
            __sanitizer_report_error_summary(zoq_fuzz_report);                               \
            std::abort();                                                                    \
        }                                                                                    \
    } while (false)
