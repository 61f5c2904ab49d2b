// A stand-in plug-in with scripted behaviour, so host tests can provoke
// every outcome a real plug-in can produce: the hyperparameter text names
// what entry_point does.
//
//   "save"     report one Solution of num_variables true values, return null
//   "error"    return an error object with the message "stub error"
//   "print"    print "stub output\n", then as "save"
//   "fault"    print "stub fault report\n" on standard error, then as "error"
//   "exhaust"  report the all-true Solution, then print the exhaustion line
//              with __runtime_signature and exit with status 87
//   "crash"    report the all-true Solution, then abort()
//   "charge"   take 5 from __fuel_remaining; below zero, as "exhaust",
//              otherwise as "save"
//   "leak"     keep an 8-byte zoq_alloc block, then as "save"
//   "hang"     report the all-true Solution, then never return
//   "repeat"   report the all-true Solution three times, return null
//   "hostile"  return an error whose message holds a terminal's escape
//              sequence and a line of its own
//
// Its help text holds an escape sequence too, beside UTF-8.
//
// Built twice: the second copy leaves out `help`, for the loader's test.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "zoq/plugin_abi.h"

#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

STUB_EXPORT int64_t __fuel_remaining = 10000;
// Top bit set: the exhaustion line must print it unsigned.
STUB_EXPORT uint64_t __runtime_signature = 0xfedcba9876543210u;
STUB_EXPORT int64_t __curr_memory_usage = 0;
STUB_EXPORT int64_t __total_memory_usage = 0;
STUB_EXPORT int64_t __max_memory_usage = 0;

namespace {

void release_stub_error(zoq_error *error) { std::free(error); }

zoq_error *make_error(const char *message) {
    auto *error = static_cast<zoq_error *>(std::malloc(sizeof(zoq_error)));
    error->release = &release_stub_error;
    error->message = message;
    return error;
}

void save_all_true(const zoq_challenge *challenge, void *context,
                   const zoq_save_solution_table *table) {
    const uint64_t count = challenge->num_variables;
    void *values = count == 0 ? reinterpret_cast<void *>(uintptr_t{1}) : zoq_alloc(count, 1);
    if (count != 0) std::memset(values, 1, count);
    const zoq_solution solution{{count, values, count}};
    if (zoq_error *refusal = table->invoke(context, &solution)) refusal->release(refusal);
    if (count != 0) zoq_dealloc(values, count, 1);
}

[[noreturn]] void exhaust() {
    std::printf("\nRuntime signature: %lu\n", static_cast<unsigned long>(__runtime_signature));
    std::exit(ZOQ_FUEL_EXHAUSTED_STATUS);
}

}  // namespace

STUB_EXPORT zoq_error *entry_point(const zoq_challenge *challenge, void *context,
                                   const zoq_save_solution_table *table, zoq_text *text) {
    char behaviour[32] = {};
    if (text->capacity != ZOQ_TEXT_ABSENT) {
        std::memcpy(behaviour, text->data, text->length < 31 ? text->length : 31);
        if (text->capacity != 0) zoq_dealloc(text->data, text->capacity, 1);
    }
    if (std::strcmp(behaviour, "fault") == 0) {
        std::fputs("stub fault report\n", stderr);
        return make_error("stub error");
    }
    if (std::strcmp(behaviour, "error") == 0) return make_error("stub error");
    if (std::strcmp(behaviour, "hostile") == 0)
        return make_error("stub \x1b]0;title\x07 error\nstatus: ok");
    if (std::strcmp(behaviour, "print") == 0) std::printf("stub output\n");
    if (std::strcmp(behaviour, "leak") == 0) zoq_alloc(8, 8);
    save_all_true(challenge, context, table);
    if (std::strcmp(behaviour, "repeat") == 0) {
        save_all_true(challenge, context, table);
        save_all_true(challenge, context, table);
    }
    if (std::strcmp(behaviour, "exhaust") == 0) exhaust();
    if (std::strcmp(behaviour, "crash") == 0) std::abort();
    if (std::strcmp(behaviour, "hang") == 0)
        for (;;) pause();
    if (std::strcmp(behaviour, "charge") == 0) {
        __fuel_remaining -= 5;
        if (__fuel_remaining < 0) exhaust();
    }
    return nullptr;
}

#ifndef ZOQ_STUB_WITHOUT_HELP
STUB_EXPORT void help() { std::printf("stub help \x1b[2J caf\xc3\xa9\n"); }
#endif
