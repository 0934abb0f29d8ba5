#!/bin/sh
# Fuzzing: builds the linux-i386-fuzz preset (clang, libFuzzer, ASan, UBSan)
# and runs every fuzz target for SECONDS each (default 180), then prints per
# target the executions, the coverage and the findings. Exits non-zero when
# any target found something (a crash, a failed check, a leak, a hang).
#
#   scripts/fuzz.sh [SECONDS]
#   ZONTE_FUZZ_JOBS=N         parallel workers per target (default 1)
#   ZONTE_FUZZ_TARGETS="..."  only these targets
#
# The corpus each target builds up is kept in build/linux-i386-fuzz/fuzz-work
# and grows from run to run; it starts from fuzz/corpus and fuzz/regressions.
# Inputs that found something land in fuzz-work/<target>/findings: keep them
# as regression inputs in fuzz/regressions/<target> once the fault is fixed.
set -e
cd "$(dirname "$0")/.."
seconds=${1:-180}
jobs=${ZONTE_FUZZ_JOBS:-1}
# Every target: fuzz/targets/<name>_fuzz.cpp, built as fuzz_<name>.
all=$(for f in fuzz/targets/*_fuzz.cpp; do f=${f##*/}; echo "${f%_fuzz.cpp}"; done)
targets=${ZONTE_FUZZ_TARGETS:-$all}

cmake --preset linux-i386-fuzz >/dev/null
bin=$(pwd)/build/linux-i386-fuzz/bin
work=$(pwd)/build/linux-i386-fuzz/fuzz-work
mkdir -p "$work"
cmake --build --preset linux-i386-fuzz -j 4 >"$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }

# The targets start through run-i386.sh: the sanitizer options of this kind
# of machine (scripts/machine.sh; leak checks where i386 code runs natively).
run=$(pwd)/scripts/run-i386.sh
. ./scripts/machine.sh
# libFuzzer runs with its RSS-limit thread on both kinds of machine: qemu-user
# 7.2 gave a thread that took a signal (libFuzzer's -timeout alarm) the thread
# pointer of another live thread, so that one had to go there, but the qemu
# that setup registers (10 or newer, scripts/emulator.sh) keeps each thread's
# own; the plug-in targets still stop if their thread identity ever changes.
command -v llvm-symbolizer >/dev/null && export ASAN_SYMBOLIZER_PATH="$(command -v llvm-symbolizer)"
# Scratch files of the targets (their library copies, INI and language files)
# in memory where possible, in one folder of this run that goes with it: a
# target stopped by a finding or a time limit leaves its own behind.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  TMPDIR=$(mktemp -d /dev/shm/zonte-fuzz-run-XXXXXX)
  export TMPDIR
  trap 'rm -rf "$TMPDIR"' EXIT
fi
# The corpus a target reads and grows. Under qemu-user, an i386 program's
# readdir on ext4 fails ("Value too large for defined data type": the folder
# offsets are 64-bit hashes for a 64-bit caller, which is what qemu is), and
# libFuzzer then starts from an empty corpus without saying why. So there the
# corpus runs in memory (tmpfs offsets are small) and is copied back after.
in_memory=
[ "$ZONTE_MACHINE" = emulated ] && [ -n "${TMPDIR:-}" ] && in_memory=1

status=0
for t in $targets; do
  program=$bin/fuzz_$t
  [ -x "$program" ] || { echo "fuzz_$t: not built" >&2; status=1; continue; }
  dir=$work/$t
  mkdir -p "$dir/corpus" "$dir/findings"
  rm -f "$dir"/fuzz-*.log "$dir/findings"/*
  [ -d fuzz/corpus/$t ] && cp fuzz/corpus/$t/* "$dir/corpus/"
  [ -d fuzz/regressions/$t ] && cp fuzz/regressions/$t/* "$dir/corpus/"
  given=$(find "$dir/corpus" -type f | wc -l)
  corpus_dir=$dir/corpus
  if [ -n "$in_memory" ]; then
    corpus_dir=$(mktemp -d "$TMPDIR/corpus-XXXXXX")
    cp "$dir/corpus"/. "$corpus_dir"/ -r
  fi
  (
    cd "$dir"
    if [ "$jobs" -gt 1 ]; then
      "$run" "$program" -jobs="$jobs" -workers="$jobs" -max_total_time="$seconds" -timeout=60 \
        -print_final_stats=1 -artifact_prefix="$dir/findings/" "$corpus_dir" >/dev/null 2>&1 || true
    else
      "$run" "$program" -max_total_time="$seconds" -timeout=60 -print_final_stats=1 \
        -artifact_prefix="$dir/findings/" "$corpus_dir" >fuzz-0.log 2>&1 || true
    fi
  )
  if [ -n "$in_memory" ]; then
    cp -r "$corpus_dir"/. "$dir/corpus"/
    rm -rf "$corpus_dir"
  fi
  # Executions: the final count of each process, or its last status line
  # when it stopped on a finding. Coverage: the highest count reported.
  executions=0
  coverage=0
  features=0
  for log in "$dir"/fuzz-*.log; do
    [ -e "$log" ] || continue
    n=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    [ -n "$n" ] || n=$(sed -n 's/^#\([0-9][0-9]*\).*/\1/p' "$log" | tail -1)
    executions=$((executions + ${n:-0}))
    c=$(sed -n 's/.* cov: \([0-9][0-9]*\) .*/\1/p' "$log" | sort -n | tail -1)
    f=$(sed -n 's/.* ft: \([0-9][0-9]*\) .*/\1/p' "$log" | sort -n | tail -1)
    [ "${c:-0}" -gt "$coverage" ] && coverage=$c
    [ "${f:-0}" -gt "$features" ] && features=$f
  done
  # What libFuzzer read of the corpus it was given: the least any process read.
  read=
  for log in "$dir"/fuzz-*.log; do
    [ -e "$log" ] || continue
    n=$(sed -n 's/^INFO: *\([0-9][0-9]*\) files found in .*/\1/p' "$log" | head -1)
    [ -z "$read" ] || [ "${n:-0}" -lt "$read" ] && read=${n:-0}
  done
  findings=$(find "$dir/findings" -type f | wc -l)
  corpus=$(find "$dir/corpus" -type f | wc -l)
  echo "fuzz_$t: ${seconds}s x $jobs, executions $executions, coverage $coverage edges," \
       "$features features, corpus read ${read:-0} of $given, now $corpus, findings $findings"
  if [ "$given" -gt 0 ] && [ "${read:-0}" -eq 0 ]; then
    status=1
    echo "  the corpus was not read: libFuzzer found no file in it"
  fi
  if [ "$findings" -gt 0 ] || [ "$executions" -eq 0 ]; then
    status=1
    for f in "$dir/findings"/*; do [ -e "$f" ] && echo "  finding: $f"; done
    for log in "$dir"/fuzz-*.log; do
      grep -E -m1 -A3 'check failed|ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error' "$log" |
        sed 's/^/  /' || true
    done
  fi
done
exit $status
