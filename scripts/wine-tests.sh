#!/bin/sh
# Runs the tests of a Windows build folder under wine: the wine prefix is made once under the
# build folder, and one wine process holds the wine server up for the whole ctest run (started
# before ctest, ended by its process id after it). With the Linux build folder as well, its
# wine_e2e_tests then run mailpal.exe and palsetup.exe against that build's programs.
# Usage: wine-tests.sh WIN_BUILD_DIR JOBS [LINUX_BUILD_DIR]
set -eu
build=$(cd "$1" && pwd)
jobs=${2:-8}
host_build=${3:+$(cd "$3" && pwd)}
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
status=0
# The tests that give up their console for one of their own and send it Ctrl+C run alone
# first: a program that wine starts meanwhile may share that console and take the event.
alone='^(StopRequests|ConsoleWindow)[.]'
(cd "$build" && ctest --output-on-failure -R "$alone") || status=1
# A test that fails is run once more before it counts: on a fresh clone a wine process has
# been seen to end at once, without a byte of output, before the test program ran at all. A
# real fault fails the second time as well; ctest's log shows both.
(cd "$build" && ctest --output-on-failure -j "$jobs" -E "$alone" --repeat until-pass:2) || status=1
if [ -n "$host_build" ]; then
  MAILPAL_EXE="$build/mailpal.exe" PALSETUP_EXE="$build/palsetup.exe" WINE=$(command -v wine) \
    "$host_build/tests/wine_e2e_tests" || status=1
fi
exit $status
