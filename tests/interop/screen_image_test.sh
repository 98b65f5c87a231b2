#!/usr/bin/env bash
# The screen image of palsetup (the README's screenshot is made from it) is the program's own
# 80x25 screen: 4000 bytes of CP437 characters and PC attributes, with the banner, the menu and
# the bottom line where palsetup draws them; ansilove renders it as a 640x400 picture.
#
#   screen_image_test.sh PALSETUP_SCREEN_DUMP
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/common.sh"

DUMP=${1:?usage: $0 PALSETUP_SCREEN_DUMP}
command -v python3 >/dev/null || skip "needs python3"
trap cleanup_work EXIT
make_work screen
python3 "$HERE/ftn.py" config "$WORK/mailpal.cfg" --netmail 'C:\FIDO\NETMAIL' \
  --log 'C:\FIDO\LOG\MAILPAL$TASK$.LOG' --semaphore 'C:\FIDO\SEM' \
  --deputy-name "Dave Deputy" --deputy-address "2:250/20.5" --include "Sam Sysop" \
  --days XXXXX-- --slot 08:00-17:30 --flags 0x0101
"$DUMP" "$WORK/screen.bin" "$WORK/mailpal.cfg" >"$WORK/screen.txt"
python3 - "$WORK/screen.bin" <<'PY'
import sys
img = open(sys.argv[1], "rb").read()
assert len(img) == 4000, "image of %d bytes, not 80x25 cells" % len(img)
def row(r):
    return bytes(img[160 * r + 2 * c] for c in range(80)).decode("cp437")
def attr(r, c):
    return img[160 * r + 2 * c + 1]
faults = []
if "MAIL-PAL" not in row(1):
    faults.append("no banner on row 1: %r" % row(1))
if " System Paths" not in row(7):
    faults.append("no main menu on row 7: %r" % row(7))
if attr(7, 7) != 0x71:
    faults.append("the first menu entry is not highlighted (attr %#x)" % attr(7, 7))
if "XXXXX--" not in row(7) or "08:00-17:30" not in row(8):
    faults.append("CURRENT INFO does not show the loaded days and slot: %r %r" % (row(7), row(8)))
if any(img[160 * 24 + 2 * c] != 0xC4 or attr(24, c) != 0x09 for c in range(80)):
    faults.append("the bottom line is not 80 horizontal lines in 0x09")
if faults:
    sys.exit("\n".join(faults))
print("ok: 80x25 image with banner, menu, CURRENT INFO and bottom line")
PY
if command -v ansilove >/dev/null; then
  ansilove -q -t bin -c 80 -o "$WORK/screen.png" "$WORK/screen.bin" >/dev/null
  python3 - "$WORK/screen.png" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
w, h = struct.unpack(">II", data[16:24])
assert (w, h) == (640, 400), "picture of %dx%d, not 640x400" % (w, h)
print("ok: ansilove renders it as 640x400")
PY
else
  echo "ansilove not installed: picture not rendered"
fi
