# The kind of machine that runs the linux-i386 programs here, and the
# sanitizer options that follow from it: the one place that decides them.
# Sourced by the scripts (test.sh, fuzz.sh, demo.sh) and by run-i386.sh, which
# starts every linux-i386 program of the builds (tests, their discovery at
# build time, fuzz targets, replays, zonte-host). Run on its own, it prints
# the kind. The first caller decides; the processes it starts inherit
# ZONTE_MACHINE and the options.
#
#   native    the processor runs i386 code: LeakSanitizer checks every
#             program at exit (and libFuzzer every input).
#   emulated  i386 code runs only through qemu-i386 (scripts/emulator.sh):
#             registered with binfmt_misc by setup.sh (or, for
#             `ZONTE_EMULATE=1 ./scripts/test.sh` on a native machine, in a
#             namespace of its own by emulated.sh), or asked for with
#             ZONTE_EMULATE=1 for a single program or ctest run, where
#             run-i386.sh then starts every linux-i386 program through the
#             same qemu-i386 explicitly. No leak checks: LeakSanitizer
#             stops the world through ptrace, which qemu lacks (programs hang
#             at exit). A small quarantine: the address space qemu gives an
#             i386 program does not hold ASan's default 256 MB of it on top of
#             the shadow, and ASan's allocator fails a CHECK once it runs out.
#
# Options already in ASAN_OPTIONS or UBSAN_OPTIONS are kept, but the ones
# decided here win where both name the same option.

if [ -z "${ZONTE_MACHINE:-}" ]; then
  if [ "${ZONTE_EMULATE:-0}" = 1 ]; then
    ZONTE_MACHINE=emulated
    # Sourced by the scripts in scripts/ (or run from the repository's root).
    for zonte_dir in "$(dirname "$0")" scripts; do
      [ -x "$zonte_dir/emulator.sh" ] && break
    done
    ZONTE_I386_EMULATOR=$("$zonte_dir/emulator.sh")
    unset zonte_dir
  elif grep -qx enabled /proc/sys/fs/binfmt_misc/qemu-i386 2>/dev/null; then
    ZONTE_MACHINE=emulated
    ZONTE_I386_EMULATOR=
  else
    ZONTE_MACHINE=native
    ZONTE_I386_EMULATOR=
  fi
  case $ZONTE_MACHINE in
    native) zonte_asan=detect_leaks=1 ;;
    emulated) zonte_asan=detect_leaks=0:quarantine_size_mb=32 ;;
  esac
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}$zonte_asan:abort_on_error=1"
  UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}print_stacktrace=1:halt_on_error=1"
  unset zonte_asan
  export ZONTE_MACHINE ZONTE_I386_EMULATOR ASAN_OPTIONS UBSAN_OPTIONS
fi

case $0 in
  */machine.sh | machine.sh) echo "$ZONTE_MACHINE" ;;
esac
