/*
 * The binary contract between a host process and the zoq solver plug-in.
 *
 * Host and plug-in share one address space and one processor (64-bit,
 * little-endian), so records cross the boundary by address.  Every size and
 * offset below is pinned by a static assertion: changing one breaks every
 * host that was built against the old layout.
 *
 * Valid C11 and C++20.
 */
#ifndef ZOQ_PLUGIN_ABI_H
#define ZOQ_PLUGIN_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A growable list as it lies in memory: 24 bytes.  An empty list has length 0
 * and a non-null address equal to its element alignment; no list carries a
 * null address. */
typedef struct zoq_list {
    uint64_t capacity; /* elements the buffer can hold */
    void *data;        /* first element */
    uint64_t length;   /* elements in use */
} zoq_list;

/* One instance: `clauses` is a list of clause lists, each clause a list of
 * signed 32-bit literals.  Literal v > 0 names variable v; -v its negation. */
typedef struct zoq_challenge {
    zoq_list clauses;
    uint8_t seed[32];
    uint64_t num_variables;
} zoq_challenge;

/* One assignment: `variables` is a list of one-byte booleans (0 or 1),
 * entry i being the value of variable i + 1. */
typedef struct zoq_solution {
    zoq_list variables;
} zoq_solution;

/* Error object.  `message` is NUL-terminated UTF-8.  Whoever holds a handle
 * releases it with err->release(err), which frees it with the code that made
 * it.  A null handle means success. */
typedef struct zoq_error {
    void (*release)(struct zoq_error *self);
    const char *message;
} zoq_error;

/* The save-solution callable: a context word handed back on every call, and
 * a table of six pointer-sized entries of which only entry 5 is used. */
typedef zoq_error *(*zoq_save_solution_fn)(void *context, const zoq_solution *solution);

enum { ZOQ_SAVE_SOLUTION_INVOKE_ENTRY = 5, ZOQ_SAVE_SOLUTION_TABLE_ENTRIES = 6 };

typedef struct zoq_save_solution_table {
    void *entries[5]; /* never read by the plug-in */
    zoq_save_solution_fn invoke;
} zoq_save_solution_table;

/* The optional hyperparameter text, owned by the plug-in from the call on.
 * capacity == ZOQ_TEXT_ABSENT marks "no text"; then data and length carry
 * nothing.  Otherwise the plug-in releases `data` once with
 * zoq_dealloc(data, capacity, 1), unless capacity is 0. */
#define ZOQ_TEXT_ABSENT ((uint64_t)0x8000000000000000ULL)

typedef struct zoq_text {
    uint64_t capacity;
    uint8_t *data;
    uint64_t length;
} zoq_text;

/* Allocation entry points: defined by the host in the process's global
 * symbol scope, imported by the plug-in.  A null result means failure; the
 * plug-in then calls zoq_handle_alloc_error and, if that returns, faults. */
void *zoq_alloc(uint64_t size, uint64_t align);
void *zoq_alloc_zeroed(uint64_t size, uint64_t align);
void *zoq_realloc(void *ptr, uint64_t old_size, uint64_t align, uint64_t new_size);
void zoq_dealloc(void *ptr, uint64_t size, uint64_t align);
void zoq_handle_alloc_error(uint64_t size, uint64_t align);

/* Exported functions of the plug-in. */
zoq_error *entry_point(const zoq_challenge *challenge, void *save_solution_context,
                       const zoq_save_solution_table *save_solution_table,
                       zoq_text *hyperparameters);
void help(void);

typedef zoq_error *(*zoq_entry_point_fn)(const zoq_challenge *, void *,
                                         const zoq_save_solution_table *, zoq_text *);
typedef void (*zoq_help_fn)(void);

/* Exported counters.  Fuel starts at 10000 and the signature at a fixed
 * non-zero value; the three memory counters start at 0.  The host may write
 * all five between calls and reads them after a call. */
extern int64_t __fuel_remaining;
extern uint64_t __runtime_signature;
extern int64_t __curr_memory_usage;
extern int64_t __total_memory_usage;
extern int64_t __max_memory_usage;

/* The exit status with which the plug-in ends the process when fuel runs out,
 * after printing "\nRuntime signature: %lu\n" on standard output. */
enum { ZOQ_FUEL_EXHAUSTED_STATUS = 87 };

#define ZOQ_PANIC_MESSAGE "Panic occurred calling solve_challenge"

#ifdef __cplusplus
} /* extern "C" */
#define ZOQ_STATIC_ASSERT static_assert
#define ZOQ_ALIGNOF alignof
#else
#define ZOQ_STATIC_ASSERT _Static_assert
#define ZOQ_ALIGNOF _Alignof
#endif

ZOQ_STATIC_ASSERT(sizeof(void *) == 8, "the ABI is 64-bit only");
ZOQ_STATIC_ASSERT(sizeof(zoq_list) == 24 && ZOQ_ALIGNOF(zoq_list) == 8, "list header");
ZOQ_STATIC_ASSERT(offsetof(zoq_list, capacity) == 0, "list capacity");
ZOQ_STATIC_ASSERT(offsetof(zoq_list, data) == 8, "list data");
ZOQ_STATIC_ASSERT(offsetof(zoq_list, length) == 16, "list length");
ZOQ_STATIC_ASSERT(sizeof(zoq_challenge) == 64 && ZOQ_ALIGNOF(zoq_challenge) == 8, "Challenge");
ZOQ_STATIC_ASSERT(offsetof(zoq_challenge, clauses) == 0, "Challenge.clauses");
ZOQ_STATIC_ASSERT(offsetof(zoq_challenge, seed) == 24, "Challenge.seed");
ZOQ_STATIC_ASSERT(offsetof(zoq_challenge, num_variables) == 56, "Challenge.num_variables");
ZOQ_STATIC_ASSERT(sizeof(zoq_solution) == 24 && offsetof(zoq_solution, variables) == 0, "Solution");
ZOQ_STATIC_ASSERT(sizeof(zoq_error) == 16 && offsetof(zoq_error, release) == 0 &&
                      offsetof(zoq_error, message) == 8,
                  "error object");
ZOQ_STATIC_ASSERT(sizeof(zoq_save_solution_table) == 48 &&
                      offsetof(zoq_save_solution_table, invoke) == 40,
                  "save-solution table: invoke is entry 5");
ZOQ_STATIC_ASSERT(sizeof(zoq_text) == 24 && offsetof(zoq_text, capacity) == 0 &&
                      offsetof(zoq_text, data) == 8 && offsetof(zoq_text, length) == 16,
                  "hyperparameter text record");

#undef ZOQ_STATIC_ASSERT
#undef ZOQ_ALIGNOF

#endif /* ZOQ_PLUGIN_ABI_H */
