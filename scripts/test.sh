#!/bin/sh
# The full test run: set up the machine, build every preset, run every test
# (linux-i386 under ASan and UBSan and without them, the fuzz targets,
# windows-i686 under Wine), on both kinds of machine (scripts/machine.sh).
# The last lines say which kind of machine it ran on and what did not run
# there.
#
#   ZONTE_EMULATE=1  the emulated path on a native machine: the whole run in a
#                    namespace where every i386 program, Wine included, starts
#                    through qemu (scripts/emulated.sh); no leak checks
set -e
cd "$(dirname "$0")/.."
./scripts/setup.sh
if [ "${ZONTE_EMULATE:-0}" = 1 ] && [ -z "${ZONTE_EMULATED_ON_REQUEST:-}" ]; then
  exec ./scripts/emulated.sh env ZONTE_EMULATE= ZONTE_EMULATED_ON_REQUEST=1 ./scripts/test.sh
fi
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

ctest --preset windows-i686 -j "$jobs"

minutes=$(( ($(date +%s) - started + 59) / 60 ))
echo
if [ "$ZONTE_MACHINE" = emulated ]; then
  how="i386 code runs only through qemu-i386"
  [ -n "${ZONTE_EMULATED_ON_REQUEST:-}" ] && how="every i386 program, Wine included, started through qemu-i386 by ZONTE_EMULATE=1"
  echo "test.sh: passed in about $minutes min on an emulated machine ($how, $($(./scripts/emulator.sh) --version | head -n 1))."
  echo "Everything ran, the windows-i686 tests under Wine included, but for the leak checks:"
  echo "LeakSanitizer needs ptrace, which qemu lacks."
else
  echo "test.sh: passed in about $minutes min on a native machine (i386 code on the processor):"
  echo "every test ran, leak checks and the windows-i686 tests under Wine included."
fi
