/*
 * malloc_host: a minimal host that times a built plug-in's entry_point with
 * the allocation entry points backed by the C library's malloc, apart from
 * everything the zoq host links (its allocator's huge pages, statistics and
 * limits).  It compares builds of different commits on equal terms: the
 * same instance file, the same seed and the same allocator for each.
 *
 *   malloc_host INSTANCE.cnf ROUNDS PLUGIN.so [PLUGIN.so...]
 *
 * INSTANCE.cnf is DIMACS CNF as `zoq generate` writes it; its "c seed" line
 * (64 hex digits) becomes the challenge's seed, all zero without one.  Each
 * round calls every plug-in once, in the order given (RTLD_LOCAL keeps the
 * names that builds of one plug-in share apart), so that two builds run on
 * one core turn about.  Each call prints one line: the plug-in's place in
 * the list (from 0), the milliseconds of the
 * whole call (set-up and search), the processor time the call's thread took
 * (which leaves out the time another process held the core, on a shared
 * machine), and the instance's size.
 *
 * Valid C11; built by bench/CMakeLists.txt, or alone with
 *   cc -O2 -rdynamic bench/malloc_host.c -Iinclude -ldl -o malloc_host
 * (-rdynamic: the plug-in imports the allocation entry points from the
 * process's global scope).
 */
#define _POSIX_C_SOURCE 200809L
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "zoq/plugin_abi.h"

static void fail(const char *what, const char *detail) {
    fprintf(stderr, "malloc_host: %s%s%s\n", what, detail ? ": " : "", detail ? detail : "");
    exit(2);
}

/* The build hides symbols by default; the plug-in resolves these in the
 * process's global scope. */
#define EXPORTED __attribute__((visibility("default")))

/* The allocation entry points.  malloc's blocks are aligned to 16 bytes;
 * larger alignments go through aligned_alloc. */
static void *allocate(uint64_t size, uint64_t align) {
    if (size == 0) size = 1;
    if (align <= 16) return malloc(size);
    return aligned_alloc(align, (size + align - 1) / align * align);
}

EXPORTED void *zoq_alloc(uint64_t size, uint64_t align) { return allocate(size, align); }

EXPORTED void *zoq_alloc_zeroed(uint64_t size, uint64_t align) {
    if (align <= 16) return calloc(size ? size : 1, 1);
    void *block = allocate(size, align);
    if (block) memset(block, 0, size);
    return block;
}

EXPORTED void *zoq_realloc(void *ptr, uint64_t old_size, uint64_t align, uint64_t new_size) {
    if (align <= 16) return realloc(ptr, new_size ? new_size : 1);
    void *block = allocate(new_size, align);
    if (block) {
        memcpy(block, ptr, old_size < new_size ? old_size : new_size);
        free(ptr);
    }
    return block;
}

EXPORTED void zoq_dealloc(void *ptr, uint64_t size, uint64_t align) {
    (void)size;
    (void)align;
    free(ptr);
}

EXPORTED void zoq_handle_alloc_error(uint64_t size, uint64_t align) {
    fprintf(stderr, "malloc_host: out of memory (%llu bytes, alignment %llu)\n",
            (unsigned long long)size, (unsigned long long)align);
    exit(2);
}

static zoq_error *discard_solution(void *context, const zoq_solution *solution) {
    (void)context;
    (void)solution;
    return NULL;
}

/* A list of `count` elements of `size` bytes, in a malloc'd buffer. */
static zoq_list new_list(uint64_t count, size_t size) {
    zoq_list list;
    list.capacity = count;
    list.length = 0;
    list.data = malloc(count ? count * size : 1);
    if (!list.data) fail("out of memory reading the instance", NULL);
    return list;
}

static int hex_digit(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

/* Reads the DIMACS file into `challenge`: every clause a list of its
 * literals. */
static void read_instance(const char *path, zoq_challenge *challenge) {
    FILE *file = fopen(path, "r");
    if (!file) fail("cannot open the instance", path);
    memset(challenge, 0, sizeof *challenge);
    char line[256];
    unsigned long long variables = 0, clauses = 0;
    int header = 0;
    while (!header && fgets(line, sizeof line, file)) {
        if (strncmp(line, "c seed ", 7) == 0) {
            for (int i = 0; i < 32; ++i) {
                int high = hex_digit(line[7 + 2 * i]),
                    low = high < 0 ? -1 : hex_digit(line[8 + 2 * i]);
                if (low < 0) fail("the seed line needs 64 hex digits", path);
                challenge->seed[i] = (uint8_t)(high * 16 + low);
            }
        } else if (line[0] == 'p') {
            if (sscanf(line, "p cnf %llu %llu", &variables, &clauses) != 2)
                fail("bad problem line", path);
            header = 1;
        }
    }
    if (!header) fail("no problem line", path);
    challenge->num_variables = variables;
    challenge->clauses = new_list(clauses, sizeof(zoq_list));
    zoq_list *clause_lists = challenge->clauses.data;
    int32_t literals[64];
    uint64_t length = 0;
    long long literal;
    while (fscanf(file, "%lld", &literal) == 1) {
        if (literal != 0) {
            if (length == 64) fail("a clause longer than 64 literals", path);
            literals[length++] = (int32_t)literal;
            continue;
        }
        if (challenge->clauses.length == clauses) fail("more clauses than the header says", path);
        zoq_list clause = new_list(length, sizeof(int32_t));
        memcpy(clause.data, literals, length * sizeof(int32_t));
        clause.length = length;
        clause_lists[challenge->clauses.length++] = clause;
        length = 0;
    }
    if (challenge->clauses.length != clauses) fail("fewer clauses than the header says", path);
    fclose(file);
}

static double seconds_of(clockid_t clock) {
    struct timespec now;
    clock_gettime(clock, &now);
    return (double)now.tv_sec + 1e-9 * (double)now.tv_nsec;
}

int main(int argc, char **argv) {
    enum { max_plugins = 8 };
    if (argc < 4 || argc > 3 + max_plugins) {
        fprintf(stderr,
                "usage: malloc_host INSTANCE.cnf ROUNDS PLUGIN.so [PLUGIN.so...]"
                " (at most %d plug-ins)\n",
                max_plugins);
        return 2;
    }
    const int rounds = atoi(argv[2]);
    if (rounds < 1) fail("ROUNDS is a positive number", argv[2]);
    const int plugin_count = argc - 3;
    zoq_entry_point_fn entries[max_plugins];
    for (int p = 0; p < plugin_count; ++p) {
        void *plugin = dlopen(argv[3 + p], RTLD_NOW | RTLD_LOCAL);
        if (!plugin) fail("cannot load the plug-in", dlerror());
        entries[p] = (zoq_entry_point_fn)dlsym(plugin, "entry_point");
        if (!entries[p]) fail("the plug-in has no entry_point", argv[3 + p]);
    }

    zoq_challenge challenge;
    read_instance(argv[1], &challenge);
    zoq_save_solution_table table;
    memset(&table, 0, sizeof table);
    table.invoke = &discard_solution;
    for (int call = 0; call < rounds * plugin_count; ++call) {
        const int p = call % plugin_count;
        zoq_text no_text = {ZOQ_TEXT_ABSENT, NULL, 0};
        const double start = seconds_of(CLOCK_MONOTONIC);
        const double cpu_start = seconds_of(CLOCK_THREAD_CPUTIME_ID);
        zoq_error *error = entries[p](&challenge, NULL, &table, &no_text);
        const double cpu_seconds = seconds_of(CLOCK_THREAD_CPUTIME_ID) - cpu_start;
        const double seconds = seconds_of(CLOCK_MONOTONIC) - start;
        if (error) {
            fprintf(stderr, "malloc_host: entry_point failed: %s\n", error->message);
            error->release(error);
            return 1;
        }
        printf("%d %.3f ms, %.3f cpu ms, %llu variables, %llu clauses\n", p, seconds * 1e3,
               cpu_seconds * 1e3, (unsigned long long)challenge.num_variables,
               (unsigned long long)challenge.clauses.length);
        fflush(stdout);
    }
    return 0;
}
