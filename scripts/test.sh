#!/bin/sh
# The full test run: set up the machine, build every preset, run every test
# (linux-i386 under ASan and UBSan and without them, windows-i686 under Wine).
set -e
cd "$(dirname "$0")/.."
./scripts/setup.sh
jobs=$(nproc)
# Leak checking needs ptrace, which i386 emulation lacks: programs would hang at exit.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"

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

# Where i386 code runs only under qemu's emulation (scripts/setup.sh registers
# it), Wine cannot run: the Windows programs are built, not run, and the last
# lines say which, unless ZONTE_WINE=1 asks to run them anyway.
if [ -e /proc/sys/fs/binfmt_misc/qemu-i386 ] && [ -z "$ZONTE_WINE" ]; then
  programs=$(ctest --preset windows-i686 -N | sed -n 's/^ *Test *#[0-9]*: //p' | grep -v '^wine_prefix$' | tr '\n' ' ')
  echo "windows-i686: built but NOT run, since i386 code runs only under emulation here" \
       "(ZONTE_WINE=1 runs them anyway): $programs"
else
  ctest --preset windows-i686 -j "$jobs"
fi
