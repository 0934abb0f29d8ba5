#!/bin/sh
# Runs a Windows program under Wine in the project's own prefix
# (build/wineprefix), creating the prefix on first use.
here=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX="${ZONTE_WINEPREFIX:-$here/build/wineprefix}"
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1
  wineserver -w
fi
exec wine "$@"
