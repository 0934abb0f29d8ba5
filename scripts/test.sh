#!/bin/sh
# The full test run: set up the machine, build both targets, run every test
# (linux-i386 under ASan and UBSan, windows-i686 under Wine).
set -e
cd "$(dirname "$0")/.."
./scripts/setup.sh
jobs=$(nproc)
# Leak checking needs ptrace, which i386 emulation lacks: programs would hang at exit.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"

cmake --preset linux-i386-asan >/dev/null
cmake --build --preset linux-i386-asan -j "$jobs"
ctest --preset linux-i386-asan -j "$jobs"

cmake --preset windows-i686 >/dev/null
cmake --build --preset windows-i686 -j "$jobs"
cmake --build --preset windows-i686 --target package  # the release archive and its .sha256

# Where i386 code runs only under qemu's emulation (scripts/setup.sh says so),
# creating a Wine prefix alone takes far longer than a test run may; the
# Windows programs are then built but not run, unless ZONTE_WINE=1 asks for it.
if [ -e /proc/sys/fs/binfmt_misc/qemu-i386 ] && [ -z "$ZONTE_WINE" ]; then
  echo "windows-i686: built; its tests are not run here: i386 code runs only under emulation" \
       "on this machine (ZONTE_WINE=1 runs them anyway)"
else
  ctest --preset windows-i686 -j "$jobs"
fi
