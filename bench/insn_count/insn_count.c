/* A TCG plugin for qemu-user that counts the guest instructions a program
 * executes, for benchmarks whose timings under emulation mean little.
 *
 *   qemu-i386 -plugin file=libinsn_count.so[,out=FILE][,mark=SYMBOL][,profile=FILE] prog
 *
 * Every translated block adds its instruction count to one counter as it
 * starts executing (an inline add: the count is exact for blocks that run to
 * their end, which all do but the one a signal or a fault leaves).
 *
 * mark=SYMBOL (default zonte_insn_mark): each time the program calls the
 * function of that name in its main executable, the counter's value is
 * noted; the differences between successive marks are the instructions of
 * what ran between them (plus the constant few of one call of the marker).
 * qemu knows the symbols of the main executable only, so the marker lives
 * there.
 *
 * profile=FILE: for every block, its guest address, instruction count and
 * how often it ran, one line each ("vaddr insns runs", hex address); a
 * block translated twice has two lines. Addresses are turned into names
 * offline with the program's guest memory map (scripts/bench-insns.sh).
 *
 * At exit the plugin writes "total N" and one "mark N" line per mark (the
 * counter's value at that mark) to out=FILE, or to qemu's log (stderr).
 *
 * qemu ships no plugin header here, so the few functions and types of its
 * public plugin API (version 1, qemu 7.x) that this uses are declared below.
 */
#include <inttypes.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define PLUGIN_EXPORT __attribute__((visibility("default")))

typedef uint64_t qemu_plugin_id_t;
struct qemu_plugin_tb;
struct qemu_plugin_insn;
enum qemu_plugin_cb_flags { QEMU_PLUGIN_CB_NO_REGS, QEMU_PLUGIN_CB_R_REGS, QEMU_PLUGIN_CB_RW_REGS };
enum qemu_plugin_op { QEMU_PLUGIN_INLINE_ADD_U64 };
typedef void (*qemu_plugin_vcpu_tb_trans_cb_t)(qemu_plugin_id_t id, struct qemu_plugin_tb* tb);
typedef void (*qemu_plugin_vcpu_udata_cb_t)(unsigned int vcpu_index, void* userdata);
typedef void (*qemu_plugin_udata_cb_t)(qemu_plugin_id_t id, void* userdata);

extern void qemu_plugin_register_vcpu_tb_trans_cb(qemu_plugin_id_t id,
                                                  qemu_plugin_vcpu_tb_trans_cb_t cb);
extern void qemu_plugin_register_vcpu_tb_exec_cb(struct qemu_plugin_tb* tb,
                                                 qemu_plugin_vcpu_udata_cb_t cb,
                                                 enum qemu_plugin_cb_flags flags, void* userdata);
extern void qemu_plugin_register_vcpu_tb_exec_inline(struct qemu_plugin_tb* tb,
                                                     enum qemu_plugin_op op, void* ptr,
                                                     uint64_t imm);
extern size_t qemu_plugin_tb_n_insns(const struct qemu_plugin_tb* tb);
extern uint64_t qemu_plugin_tb_vaddr(const struct qemu_plugin_tb* tb);
extern struct qemu_plugin_insn* qemu_plugin_tb_get_insn(const struct qemu_plugin_tb* tb,
                                                        size_t idx);
extern const char* qemu_plugin_insn_symbol(const struct qemu_plugin_insn* insn);
extern void qemu_plugin_register_atexit_cb(qemu_plugin_id_t id, qemu_plugin_udata_cb_t cb,
                                           void* userdata);
extern void qemu_plugin_outs(const char* string);

PLUGIN_EXPORT int qemu_plugin_version = 1;

/* The program under test is single-threaded where it counts; with more
 * threads the counts are approximate (the adds are not atomic). */
static uint64_t executed;

static const char* mark_symbol = "zonte_insn_mark";
static uint64_t* marks;
static size_t mark_count, mark_capacity;

struct block {
  uint64_t vaddr;
  uint64_t insns;
  uint64_t runs;
  struct block* next;
};
static struct block* blocks; /* when profiling */

static char* out_path;
static char* profile_path;

static void on_mark(unsigned int vcpu, void* userdata) {
  (void)vcpu;
  (void)userdata;
  if (mark_count == mark_capacity) {
    mark_capacity = mark_capacity ? 2 * mark_capacity : 1024;
    marks = realloc(marks, mark_capacity * sizeof *marks);
    if (!marks) abort();
  }
  marks[mark_count++] = executed;
}

static void on_translate(qemu_plugin_id_t id, struct qemu_plugin_tb* tb) {
  (void)id;
  const size_t n = qemu_plugin_tb_n_insns(tb);
  qemu_plugin_register_vcpu_tb_exec_inline(tb, QEMU_PLUGIN_INLINE_ADD_U64, &executed, n);
  if (n > 0) {
    const char* symbol = qemu_plugin_insn_symbol(qemu_plugin_tb_get_insn(tb, 0));
    if (symbol && strcmp(symbol, mark_symbol) == 0) {
      /* The marker is one block (it only returns), run once per call. */
      qemu_plugin_register_vcpu_tb_exec_cb(tb, on_mark, QEMU_PLUGIN_CB_NO_REGS, NULL);
    }
  }
  if (profile_path) {
    struct block* b = calloc(1, sizeof *b);
    if (!b) abort();
    b->vaddr = qemu_plugin_tb_vaddr(tb);
    b->insns = n;
    b->next = blocks;
    blocks = b;
    qemu_plugin_register_vcpu_tb_exec_inline(tb, QEMU_PLUGIN_INLINE_ADD_U64, &b->runs, 1);
  }
}

static void report(qemu_plugin_id_t id, void* userdata) {
  (void)id;
  (void)userdata;
  FILE* out = out_path ? fopen(out_path, "w") : NULL;
  char line[64];
  snprintf(line, sizeof line, "total %" PRIu64 "\n", executed);
  if (out)
    fputs(line, out);
  else
    qemu_plugin_outs(line);
  for (size_t i = 0; i < mark_count; ++i) {
    snprintf(line, sizeof line, "mark %" PRIu64 "\n", marks[i]);
    if (out)
      fputs(line, out);
    else
      qemu_plugin_outs(line);
  }
  if (out) fclose(out);
  if (profile_path) {
    FILE* profile = fopen(profile_path, "w");
    if (profile) {
      for (struct block* b = blocks; b; b = b->next)
        if (b->runs > 0)
          fprintf(profile, "%" PRIx64 " %" PRIu64 " %" PRIu64 "\n", b->vaddr, b->insns, b->runs);
      fclose(profile);
    }
  }
}

PLUGIN_EXPORT int qemu_plugin_install(qemu_plugin_id_t id, const void* info, int argc,
                                      char** argv) {
  (void)info;
  for (int i = 0; i < argc; ++i) {
    if (strncmp(argv[i], "out=", 4) == 0) {
      out_path = strdup(argv[i] + 4);
    } else if (strncmp(argv[i], "mark=", 5) == 0) {
      mark_symbol = strdup(argv[i] + 5);
    } else if (strncmp(argv[i], "profile=", 8) == 0) {
      profile_path = strdup(argv[i] + 8);
    } else {
      fprintf(stderr, "insn_count: unknown argument %s\n", argv[i]);
      return -1;
    }
  }
  qemu_plugin_register_vcpu_tb_trans_cb(id, on_translate);
  qemu_plugin_register_atexit_cb(id, report, NULL);
  return 0;
}
