#!/bin/sh
# The main job: set up, build the product DLL, print where it is and what it exports.
set -e
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake --preset windows-i686 >/dev/null
cmake --build --preset windows-i686 -j "$(nproc)" --target zonte
dll="$(pwd)/build/windows-i686/bin/zonte.dll"
echo "$dll"
i686-w64-mingw32-objdump -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p'
