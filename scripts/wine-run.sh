#!/bin/sh
# Runs a Windows program under wine for the tests: the prefix under the Windows build folder
# (WINEPREFIX, made by scripts/wine-tests.sh) and no debug chatter on standard error.
export WINEDEBUG=-all
exec wine "$@"
