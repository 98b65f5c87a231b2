#!/bin/sh
# Runs the tests of a Windows build folder under wine: the wine prefix is made once under the
# build folder, and one wine process holds the wine server up for the whole ctest run (started
# before ctest, ended by its process id after it). Usage: wine-tests.sh BUILD_DIR JOBS
set -eu
build=$(cd "$1" && pwd)
jobs=${2:-8}
export WINEPREFIX="$build/wine-prefix"
export WINEDEBUG=-all
# No Mono or Gecko to offer, no window: the tests need neither.
export WINEDLLOVERRIDES="mscoree=;mshtml="
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "making the wine prefix $WINEPREFIX"
  wineboot --init >/dev/null 2>&1
fi
wine "$build/hold_wine.exe" </dev/null >/dev/null 2>&1 &
hold=$!
stop_wine() {
  kill "$hold" 2>/dev/null || true
  wait "$hold" 2>/dev/null || true
  wineserver -w 2>/dev/null || true
}
trap stop_wine EXIT
if ! timeout 120 wine "$build/hold_wine.exe" --ready </dev/null >/dev/null 2>&1; then
  echo "wine does not answer: the Windows tests cannot run" >&2
  exit 1
fi
cd "$build"
ctest --output-on-failure -j "$jobs"
