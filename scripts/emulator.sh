#!/bin/sh
# Prints the path of a qemu-i386 that runs Wine well, fetching it once.
#
# Wine under Debian 12's qemu-user 7.2 hangs or crashes (a fresh prefix takes
# a quarter of an hour, `wine cmd /c echo hi` then dies of signal 11); under
# Debian 13's qemu-user 10 the same command takes seconds. So where the
# machine's own qemu-i386 is older than 10, Debian 13's is taken: the package
# qemu-user of suite trixie, fetched by name from the Debian registry that the
# machine's apt sources already name (apt checks it against the archive's
# signed index, with the machine's own Debian keyring), and unpacked into a
# cache, once. Its qemu-i386 is a static program that runs on Debian 12 as it
# is. Nothing is installed into the system and the apt sources stay as they are.
#
#   scripts/emulator.sh          the path (fetches into the cache when needed)
#   scripts/emulator.sh --binfmt the line that registers it with binfmt_misc
#                                for every i386 ELF program (flag F: the
#                                emulator is opened at registration)
#   ZONTE_QEMU_CACHE=DIR         the cache (default /var/cache/zonte-qemu)
set -e
wanted=10
cache=${ZONTE_QEMU_CACHE:-/var/cache/zonte-qemu}

if [ "${1:-}" = --binfmt ]; then
  path=$("$0")
  magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
  mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  printf '%s\n' ":qemu-i386:M::$magic:$mask:$path:F"
  exit 0
fi

major() { "$1" --version 2>/dev/null | sed -n 's/^qemu-i386 version \([0-9]*\)\..*/\1/p' | head -n 1; }

own=$(command -v qemu-i386 || true)
if [ -n "$own" ] && [ "$(major "$own")" -ge "$wanted" ] 2>/dev/null; then
  echo "$own"
  exit 0
fi
if [ -x "$cache/qemu-i386" ] && [ "$(major "$cache/qemu-i386")" -ge "$wanted" ] 2>/dev/null; then
  echo "$cache/qemu-i386"
  exit 0
fi

# The machine's Debian mirror: the first archive URI of its apt sources (one-line
# or deb822 form) that is not the security archive.
mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null |
         sed -n -e 's/^deb \(\[[^]]*\] \)\{0,1\}\([^ ]*\) .*/\2/p' -e 's/^URIs: *\([^ ]*\).*/\1/p' |
         grep '/debian/\{0,1\}$' | grep -v security | head -n 1)
mirror=${mirror:-http://deb.debian.org/debian}
keyring=/usr/share/keyrings/debian-archive-keyring.gpg

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/archives/partial" "$work/unpacked"
echo "deb [signed-by=$keyring] $mirror trixie main" >"$work/sources.list"
apt_options="-q -o Dir::Etc::SourceList=$work/sources.list -o Dir::Etc::SourceParts=/dev/null
  -o Dir::State::Lists=$work/lists -o Dir::Cache=$work -o Dir::Cache::Archives=$work/archives
  -o APT::Sandbox::User=root"
echo "emulator: fetching qemu-user from $mirror trixie (once, into $cache)" >&2
# shellcheck disable=SC2086
apt-get $apt_options update >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; exit 1; }
# shellcheck disable=SC2086
(cd "$work" && apt-get $apt_options download qemu-user) >>"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; exit 1; }
dpkg-deb -x "$work"/qemu-user_*.deb "$work/unpacked"
mkdir -p "$cache"
cp "$work/unpacked/usr/bin/qemu-i386" "$cache/qemu-i386.new"
mv "$cache/qemu-i386.new" "$cache/qemu-i386"
[ "$(major "$cache/qemu-i386")" -ge "$wanted" ] 2>/dev/null || {
  echo "emulator: the fetched qemu-i386 is not version $wanted or newer" >&2
  exit 1
}
echo "$cache/qemu-i386"
