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
all="ini_file setting_text str_data language_file export_variable ole_conversion char_codes pipeline
output_validity"
targets=${ZONTE_FUZZ_TARGETS:-$all}

cmake --preset linux-i386-fuzz >/dev/null
bin=$(pwd)/build/linux-i386-fuzz/bin
work=$(pwd)/build/linux-i386-fuzz/fuzz-work
mkdir -p "$work"
cmake --build --preset linux-i386-fuzz -j 4 >"$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }

# Leak checking needs ptrace, which i386 emulation lacks: programs would hang at exit.
if [ -e /proc/sys/fs/binfmt_misc/qemu-i386 ]; then
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
fi
command -v llvm-symbolizer >/dev/null && export ASAN_SYMBOLIZER_PATH="$(command -v llvm-symbolizer)"
# Scratch files of the targets (INI and language files) in memory where possible.
[ -d /dev/shm ] && [ -w /dev/shm ] && export TMPDIR=/dev/shm

status=0
for t in $targets; do
  program=$bin/fuzz_$t
  [ -x "$program" ] || { echo "fuzz_$t: not built" >&2; status=1; continue; }
  dir=$work/$t
  mkdir -p "$dir/corpus" "$dir/findings"
  rm -f "$dir"/fuzz-*.log "$dir/findings"/*
  cp fuzz/corpus/$t/* "$dir/corpus/"
  [ -d fuzz/regressions/$t ] && cp fuzz/regressions/$t/* "$dir/corpus/"
  (
    cd "$dir"
    if [ "$jobs" -gt 1 ]; then
      "$program" -jobs="$jobs" -workers="$jobs" -max_total_time="$seconds" -timeout=60 \
        -print_final_stats=1 -artifact_prefix="$dir/findings/" corpus >/dev/null 2>&1 || true
    else
      "$program" -max_total_time="$seconds" -timeout=60 -print_final_stats=1 \
        -artifact_prefix="$dir/findings/" corpus >fuzz-0.log 2>&1 || true
    fi
  )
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
  findings=$(find "$dir/findings" -type f | wc -l)
  corpus=$(find "$dir/corpus" -type f | wc -l)
  echo "fuzz_$t: ${seconds}s x $jobs, executions $executions, coverage $coverage edges," \
       "$features features, corpus $corpus, findings $findings"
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
