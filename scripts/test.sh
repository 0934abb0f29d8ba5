#!/bin/sh
# The full test run: set up the machine, build every preset, run every test
# (linux-i386 under ASan and UBSan and without them, the fuzz targets,
# windows-i686 under Wine where i386 code runs natively). The last lines say
# which kind of machine it ran on and what it did not run there.
#
#   ZONTE_EMULATE=1  the emulated path on a native machine: every linux-i386
#                    program through qemu-i386, no leak checks, no Wine
#   ZONTE_WINE=1     the Windows programs under Wine even where i386 code runs
#                    only under emulation (very slow)
set -e
cd "$(dirname "$0")/.."
./scripts/setup.sh
jobs=$(nproc)
started=$(date +%s)
# The kind of machine and the sanitizer options, decided once for every
# program below (scripts/machine.sh).
. ./scripts/machine.sh

# The layout of every C++ file is the one .clang-format gives (clang-format 14).
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror

cmake --preset linux-i386-asan >/dev/null
cmake --build --preset linux-i386-asan -j "$jobs"
ctest --preset linux-i386-asan -j "$jobs"

# The plain build: the benchmarks and tools, and the tests once more with the
# system's own allocator, which reuses freed addresses at once.
cmake --preset linux-i386 >/dev/null
cmake --build --preset linux-i386 -j "$jobs"
ctest --preset linux-i386 -j "$jobs"

# ---- Fuzzing: every fuzz target for 20 seconds (scripts/fuzz.sh); a crash,
# a failed check, a leak or a hang in any of them fails the run.
./scripts/fuzz.sh 20

cmake --preset windows-i686 >/dev/null
cmake --build --preset windows-i686 -j "$jobs"
cmake --build --preset windows-i686 --target package  # the release archive and its .sha256

# Wine on emulated i386 takes minutes to start each program: there the
# Windows programs are built and named, not run, unless ZONTE_WINE=1.
not_run=""
if [ "$ZONTE_MACHINE" = emulated ] && [ -z "${ZONTE_WINE:-}" ]; then
  programs=$(ctest --preset windows-i686 -N | sed -n 's/^ *Test *#[0-9]*: //p' | grep -v '^wine_prefix$' | tr '\n' ' ')
  not_run="windows-i686 tests under Wine, built but not run (ZONTE_WINE=1 runs them): $programs"
else
  ctest --preset windows-i686 -j "$jobs"
fi

minutes=$(( ($(date +%s) - started + 59) / 60 ))
echo
if [ "$ZONTE_MACHINE" = emulated ]; then
  how="i386 code runs only through qemu-i386"
  if [ -n "${ZONTE_I386_EMULATOR:-}" ]; then how="every i386 program started through qemu-i386 by ZONTE_EMULATE=1"; fi
  echo "test.sh: passed in about $minutes min on an emulated machine ($how)."
  echo "Not run here: leak checks (LeakSanitizer needs ptrace, which qemu lacks)."
  if [ -n "$not_run" ]; then echo "Not run here: $not_run"; fi
else
  echo "test.sh: passed in about $minutes min on a native machine (i386 code on the processor):"
  echo "every test ran, leak checks and the windows-i686 tests under Wine included."
fi
