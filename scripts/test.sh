#!/bin/sh
# The full test run: set up the machine, build both targets, run every test
# (linux-i386 under ASan and UBSan, windows-i686 under Wine).
set -e
cd "$(dirname "$0")/.."
./scripts/setup.sh
jobs=$(nproc)

cmake --preset linux-i386-asan >/dev/null
cmake --build --preset linux-i386-asan -j "$jobs"
ctest --preset linux-i386-asan -j "$jobs"

cmake --preset windows-i686 >/dev/null
cmake --build --preset windows-i686 -j "$jobs"
ctest --preset windows-i686 -j "$jobs"
