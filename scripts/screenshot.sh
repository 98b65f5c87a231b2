#!/usr/bin/env bash
# Makes the README's pictures of palsetup from the program's own screen: palsetup runs on the
# fake screen of the tests with the bundled sample MAILPAL.CFG (tests/interop/
# palsetup_screen_dump), its 80x25 cells are written as a PC text-mode image (.BIN: CP437
# character and attribute per cell) and Debian's ansilove renders that with the PC font.
# Usage: scripts/screenshot.sh [build-folder]     (needs ansilove: apt-get install ansilove)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build}"
case "$build" in /*) ;; *) build="$here/$build" ;; esac
command -v ansilove >/dev/null || { echo "screenshot: needs ansilove (apt-get install ansilove)" >&2; exit 1; }
[ -f "$build/CMakeCache.txt" ] || cmake -S "$here" -B "$build" >/dev/null
cmake --build "$build" --target palsetup_screen_dump >/dev/null
dump="$build/tests/interop/palsetup_screen_dump"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

shot() { # name keys...
  local name=$1
  shift
  "$dump" "$tmp/$name.bin" "$here/sample/MAILPAL.CFG" "$@" >/dev/null
  ansilove -q -t bin -c 80 -o "$here/docs/$name.png" "$tmp/$name.bin" >/dev/null
  echo "docs/$name.png"
}
shot palsetup                       # the main menu beside CURRENT INFO
shot palsetup-paths enter           # System Paths chosen: the three paths of the sample
shot palsetup-days down down down down down down enter   # Active Days
