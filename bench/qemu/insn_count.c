/* A qemu TCG plug-in that counts the guest instructions a program executes.
 *
 *   qemu-aarch64 -plugin insn_count.so -d plugin -D LOG  PROGRAM ARGS...
 *
 * writes one line "instructions: N" to LOG when the program ends.  Each
 * translation block gets an inline add of its instruction count, made when
 * the block starts, so counting costs one add per block executed and no
 * call.  User-mode emulation runs the program on one virtual CPU per
 * guest thread; the benchmarks it serves are single-threaded, so a plain
 * (not atomic) counter suffices.
 *
 * Debian ships neither qemu's plug-in header nor its example plug-ins, so
 * the few declarations used are written out here, as qemu's
 * include/qemu/qemu-plugin.h declares them for API version 1 (qemu 7.x);
 * qemu resolves these functions in its own executable when it loads the
 * plug-in.
 */
#include <inttypes.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#define QEMU_PLUGIN_EXPORT __attribute__((visibility("default")))

typedef uint64_t qemu_plugin_id_t;
typedef struct qemu_info_t qemu_info_t; /* read by no code here */
struct qemu_plugin_tb;

enum qemu_plugin_op { QEMU_PLUGIN_INLINE_ADD_U64 };

typedef void (*qemu_plugin_vcpu_tb_trans_cb_t)(qemu_plugin_id_t id, struct qemu_plugin_tb *tb);
typedef void (*qemu_plugin_udata_cb_t)(qemu_plugin_id_t id, void *userdata);

void qemu_plugin_register_vcpu_tb_trans_cb(qemu_plugin_id_t id, qemu_plugin_vcpu_tb_trans_cb_t cb);
size_t qemu_plugin_tb_n_insns(const struct qemu_plugin_tb *tb);
void qemu_plugin_register_vcpu_tb_exec_inline(struct qemu_plugin_tb *tb, enum qemu_plugin_op op,
                                              void *ptr, uint64_t imm);
void qemu_plugin_register_atexit_cb(qemu_plugin_id_t id, qemu_plugin_udata_cb_t cb, void *userdata);
void qemu_plugin_outs(const char *string);

/* The API version this plug-in is written against; qemu refuses to load a
 * plug-in whose version it does not support. */
QEMU_PLUGIN_EXPORT int qemu_plugin_version = 1;

static uint64_t executed_instructions;

static void on_translation(qemu_plugin_id_t id, struct qemu_plugin_tb *tb) {
    (void)id;
    qemu_plugin_register_vcpu_tb_exec_inline(tb, QEMU_PLUGIN_INLINE_ADD_U64, &executed_instructions,
                                             qemu_plugin_tb_n_insns(tb));
}

static void on_program_exit(qemu_plugin_id_t id, void *userdata) {
    (void)id;
    (void)userdata;
    char line[64];
    snprintf(line, sizeof line, "instructions: %" PRIu64 "\n", executed_instructions);
    qemu_plugin_outs(line);
}

QEMU_PLUGIN_EXPORT int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t *info, int argc,
                                           char **argv) {
    (void)info;
    (void)argv;
    if (argc != 0) {
        fprintf(stderr, "insn_count: takes no arguments\n");
        return -1;
    }
    qemu_plugin_register_vcpu_tb_trans_cb(id, on_translation);
    qemu_plugin_register_atexit_cb(id, on_program_exit, NULL);
    return 0;
}
