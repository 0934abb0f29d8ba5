#!/bin/sh
# The main job: set up, build, and run the host simulator with the plug-in
# over the sample packets in all four formats. The real zonte.dll runs under
# Wine, on both kinds of machine (where i386 code runs only under emulation,
# through the qemu that scripts/setup.sh registers).
set -e
cd "$(dirname "$0")/.."
./scripts/setup.sh
jobs=$(nproc)

cmake --preset windows-i686 >/dev/null
cmake --build --preset windows-i686 -j "$jobs" --target zonte zonte-host
dll="$(pwd)/build/windows-i686/bin/zonte.dll"
echo "Built $dll, exports (name, ordinal):"
i686-w64-mingw32-objdump -p "$dll" | awk '
  /Ordinal Base/ { base = $NF }
  /\[Ordinal\/Name Pointer\] Table/ { table = 1; next }
  table && /^$/ { table = 0 }
  table { gsub(/[][]/, ""); printf "  %-22s %d\n", $2, $1 + base }'

host="./scripts/wine-run.sh build/windows-i686/bin/zonte-host.exe --library $dll"

work=$(mktemp -d)
for format in json xmlrpc csv proprietary json-readable xmlrpc-readable; do
  cp "samples/$format.ini" "$work/$format.ini"
  echo
  echo "== $format (samples/$format.ini, samples/packets.txt)"
  $host --ini "$work/$format.ini" samples/packets.txt
done
echo
echo "== sending to COM1 and COM2, no output item"
$host --ini "$work/send.ini" --item "" --send on --sources "COM1; COM2" samples/packets.txt
rm -rf "$work"
