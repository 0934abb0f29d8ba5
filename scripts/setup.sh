#!/bin/sh
# Makes a Debian 12 machine ready to build and test Zonte (run as root).
# Idempotent: when everything is present it prints nothing and returns at once.
set -e

PACKAGES="g++-multilib libgtest-dev:i386 libgmock-dev:i386 libbenchmark-dev:i386 lib32asan8 lib32ubsan1 \
googletest g++-mingw-w64-i686 wine wine32:i386 python3 fp-compiler rapidjson-dev libexpat1-dev:i386 \
libxml2-utils \
cmake ninja-build qemu-user clang libclang-rt-14-dev llvm clang-format"

# One query for all packages: installed ones are listed as "ii name[:arch]".
installed=$(dpkg-query -W -f='${db:Status-Abbrev} ${binary:Package}\n' $PACKAGES 2>/dev/null |
            awk '$1 == "ii" { sub(/:amd64$/, "", $2); print $2 }')
missing=""
for p in $PACKAGES; do
  case " $(echo $installed) " in
    *" $p "*) ;;
    *) missing="$missing $p" ;;
  esac
done

if [ -n "$missing" ]; then
  if [ "$(id -u)" != "0" ]; then
    echo "setup: missing packages:$missing (run as root to install them)" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
  fi
  apt-get update -q
  apt-get install -y -q --no-install-recommends $missing
fi

# Some virtual machines run 64-bit code only. There i386 programs (our tests,
# the fuzz targets, and Wine with the Windows programs) run through qemu's
# user-mode emulator, registered with binfmt_misc so that every exec of an
# i386 program goes through it: one recent enough to run Wine
# (scripts/emulator.sh, fetched once). An entry that an earlier setup made
# for an older qemu is replaced. ZONTE_EMULATE=1 on a machine that runs i386
# code natively fetches the same emulator for scripts/emulated.sh.
bm=/proc/sys/fs/binfmt_misc
registered=
[ -e $bm/qemu-i386 ] && registered=$(sed -n 's/^interpreter //p' $bm/qemu-i386)
if [ -n "$registered" ] || { [ -x /usr/lib/wine/wine ] && ! /usr/lib/wine/wine --version >/dev/null 2>&1; }; then
  emulator=$(./scripts/emulator.sh)
  if [ "$registered" != "$emulator" ]; then
    if [ "$(id -u)" != "0" ]; then
      echo "setup: i386 programs need $emulator registered with binfmt_misc (run as root)" >&2
      exit 1
    fi
    [ -e $bm/register ] || mount -t binfmt_misc binfmt_misc $bm
    [ -e $bm/qemu-i386 ] && echo -1 >$bm/qemu-i386
    ./scripts/emulator.sh --binfmt >$bm/register
  fi
  /usr/lib/wine/wine --version >/dev/null 2>&1 || { echo "setup: i386 programs still cannot run" >&2; exit 1; }
elif [ "${ZONTE_EMULATE:-0}" = 1 ]; then
  ./scripts/emulator.sh >/dev/null
fi
