/*
 * The fuel profile that the profiling build of the plug-in keeps, as the
 * host reads it after a call.
 *
 * The profiling build is compiled by the metering pass with its profile
 * option (metering/pass/ProfileCounters.cpp): besides the usual updates,
 * every charged block adds its charge, split by source line, to counters of
 * its function, every metered function counts its entries, and every call
 * site counts its calls and the fuel charged while they ran.  Each metered
 * function of each translation unit gets one zoq_profile_function record in
 * the section "zoq_profile"; the records lie there as one array, which the
 * build exports as `__profile_table`.  The product build has none of this.
 *
 * Valid C11 and C++20.
 */
#ifndef ZOQ_PROFILE_TABLES_H
#define ZOQ_PROFILE_TABLES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* "zoqprof" and the layout's number: a record whose first word differs is
 * not one of these. */
#define ZOQ_PROFILE_LAYOUT UINT64_C(0x7a6f7170726f6601)

/* A source line that charged fuel in a function.  `file` is the path as
 * compiled, relative to the project root; `line` 0 stands for code that
 * has no line of its own. */
typedef struct zoq_profile_line {
    const char *file;
    uint64_t line;
} zoq_profile_line;

/* A call site: where it is and whom it calls (its linkage name, or null for
 * an indirect call). */
typedef struct zoq_profile_call_site {
    const char *file;
    uint64_t line;
    const char *callee;
} zoq_profile_call_site;

/* One metered function of one translation unit.  An inline function that
 * several units define has a record in each; only the copy that the linker
 * kept counts, so records of one name add up.
 *
 * counters[0]                  entries into the function
 * counters[1 + i]              fuel charged at lines[i]
 * counters[1 + L + 2 * k]      calls made at call_sites[k]
 * counters[1 + L + 2 * k + 1]  fuel charged while those calls ran
 * (L = line_count) */
typedef struct zoq_profile_function {
    uint64_t layout;  /* ZOQ_PROFILE_LAYOUT */
    const char *name; /* linkage name */
    const char *file; /* where the function is defined, as for lines */
    uint64_t line;    /* the line of its definition */
    uint64_t line_count;
    const zoq_profile_line *lines;
    uint64_t call_site_count;
    const zoq_profile_call_site *call_sites;
    uint64_t *counters;
} zoq_profile_function;

/* The exported `__profile_table`: every record of the module. */
typedef struct zoq_profile_table {
    const zoq_profile_function *begin;
    const zoq_profile_function *end;
} zoq_profile_table;

#define ZOQ_PROFILE_TABLE_SYMBOL "__profile_table"

#ifdef __cplusplus
static_assert(sizeof(zoq_profile_line) == 16, "zoq_profile_line layout");
static_assert(sizeof(zoq_profile_call_site) == 24, "zoq_profile_call_site layout");
static_assert(sizeof(zoq_profile_function) == 72, "zoq_profile_function layout");
} /* extern "C" */
#else
_Static_assert(sizeof(zoq_profile_line) == 16, "zoq_profile_line layout");
_Static_assert(sizeof(zoq_profile_call_site) == 24, "zoq_profile_call_site layout");
_Static_assert(sizeof(zoq_profile_function) == 72, "zoq_profile_function layout");
#endif

#endif /* ZOQ_PROFILE_TABLES_H */
