#!/bin/bash
# Instructions per packet of ProcessData beside its floor, counted by qemu
# rather than timed: a measure that emulation does not distort and that a
# noisy machine does not move. Needs qemu-i386 (7.x, with TCG plugins) and
# the system's gcc; builds the counting plugin (bench/insn_count) into the
# build folder, checks its counts on a loop of known length, and runs
# bench_pipeline --insn-marks under it.
#
#   scripts/bench-insns.sh [--runs N]           the table, every format and case
#   scripts/bench-insns.sh --profile CASE [TOP] where CASE's instructions go,
#                                               by function (CASE as the table's
#                                               lines name it: ProcessData/7/1/0,
#                                               HostMethods/20/100/0, EncoderOnly/7/0)
#
# BUILD_DIR: the linux-i386 build (default build/linux-i386), built already.
#
# What the numbers are: the guest instructions between two marks around N
# runs of a case (after 5 unmarked runs that let every buffer grow), divided
# by the runs and the packets per run. They count work, not time: a cache
# miss, a page fault or a slow instruction costs no more than any other
# instruction here. Compare them with the timings of bench_pipeline.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build/linux-i386}
runs=400
profile_case=
top=40
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --profile) profile_case=$2; shift 2
      if [ $# -gt 0 ] && [[ $1 =~ ^[0-9]+$ ]]; then top=$1; shift; fi ;;
    *) echo "usage: $0 [--runs N] | --profile CASE [TOP]" >&2; exit 2 ;;
  esac
done

bench=$(find "$build" -name bench_pipeline -type f -perm -u+x | head -n1)
[ -n "$bench" ] || { echo "no bench_pipeline under $build: build the linux-i386 preset" >&2; exit 1; }
out=$build/insn_count
mkdir -p "$out"
gcc -O2 -fPIC -shared -Wall -Wextra -Werror -o "$out/libinsn_count.so" \
  "$root/bench/insn_count/insn_count.c"
plugin=$out/libinsn_count.so
report=$root/bench/insn_count/insn_report.py

# The counts checked against a loop of known length: 1000 more rounds of
# four instructions must give exactly 4000 more between the marks.
gcc -m32 -O2 -o "$out/loop_check" "$root/bench/insn_count/loop_check.c"
between() {
  qemu-i386 -plugin "file=$plugin,out=$out/loop.txt" "$out/loop_check" "$1"
  awk '/^mark/ { m[n++] = $2 } END { print m[1] - m[0] }' "$out/loop.txt"
}
short=$(between 1000)
long=$(between 2000)
if [ $((long - short)) -ne 4000 ]; then
  echo "the instruction counts are wrong: $short and $long between the marks of 1000 and 2000 rounds" >&2
  exit 1
fi

# The program writes its settings files into the folder it runs in.
cd "$out"
if [ -n "$profile_case" ]; then
  # Long enough that the case outweighs the program's start.
  qemu-i386 -plugin "file=$plugin,out=$out/marks.txt,profile=$out/profile.txt" \
    "$bench" "--insn-case=$profile_case" --insn-runs=$((runs * 10)) \
    "--insn-maps=$out/maps.txt" > "$out/cases.txt"
  python3 "$report" profile "$out/profile.txt" "$out/maps.txt" "$top"
else
  qemu-i386 -plugin "file=$plugin,out=$out/marks.txt" "$bench" --insn-marks \
    "--insn-runs=$runs" > "$out/cases.txt"
  python3 "$report" table "$out/marks.txt" "$out/cases.txt"
fi
