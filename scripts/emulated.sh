#!/bin/sh
# Runs a command as on a machine that runs i386 code only through qemu: in a
# user and mount namespace of its own with a binfmt_misc of its own, where
# every i386 program (tests, fuzz targets, Wine and the Windows programs it
# loads) starts through the emulator of scripts/emulator.sh. The machine's own
# binfmt_misc is not touched, so other work on the machine runs as before.
#
#   scripts/emulated.sh COMMAND [ARGUMENTS...]
#
# Used by `ZONTE_EMULATE=1 ./scripts/test.sh` on a native machine. Needs a
# kernel that gives a user namespace a binfmt_misc of its own (Linux 6.7 on).
set -e
here=$(cd "$(dirname "$0")" && pwd)
export ZONTE_EMULATOR_ENTRY="$("$here/emulator.sh" --binfmt)"
exec unshare --user --map-root-user --mount sh -c '
  set -e
  bm=/proc/sys/fs/binfmt_misc
  mount -t binfmt_misc binfmt_misc $bm
  printf "%s" "$ZONTE_EMULATOR_ENTRY" >$bm/register
  unset ZONTE_EMULATOR_ENTRY
  exec "$@"' emulated "$@"
