/* The counting plugin's check: a loop of four instructions run N times
 * between two marks. Between the marks lie 4 N instructions and a constant
 * few (the marker's own return, the loop's set-up); scripts/bench-insns.sh
 * runs it with two N and expects the difference to be exactly 4 times theirs. */
#include <stdlib.h>

__attribute__((noinline)) void zonte_insn_mark(void) {
  __asm__ volatile("");
}

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? atoi(argv[1]) : 1;
  zonte_insn_mark();
  __asm__ volatile(
      "mov %0, %%ecx\n"
      "1: nop\n"
      "nop\n"
      "dec %%ecx\n"
      "jnz 1b\n" ::"r"(rounds)
      : "ecx", "cc");
  zonte_insn_mark();
  return 0;
}
