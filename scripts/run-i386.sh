#!/bin/sh
# Starts a linux-i386 program: with the sanitizer options of this kind of
# machine (scripts/machine.sh), and through qemu-i386 when ZONTE_EMULATE=1
# asks for the emulated path on a native machine.
#
#   scripts/run-i386.sh PROGRAM [ARGUMENTS...]
#
# The emulator (CMAKE_CROSSCOMPILING_EMULATOR) of the linux-i386 builds:
# ctest, and GoogleTest's discovery at build time, start every test program
# through it; tests whose driver starts a program are handed a script that
# starts it through this one (zonte_launch_script in cmake/ZonteTesting.cmake).
# CMake hands it the programs of imported targets too (Python): only 32-bit
# ELF programs go through qemu-i386.
. "$(dirname "$0")/machine.sh"
if [ -n "$ZONTE_I386_EMULATOR" ]; then
  program=$(command -v "$1" || echo "$1")
  if [ "$(od -An -tx1 -N5 "$program" 2>/dev/null | tr -d ' \n')" = 7f454c4601 ]; then
    exec $ZONTE_I386_EMULATOR "$@"
  fi
fi
exec "$@"
