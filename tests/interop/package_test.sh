#!/usr/bin/env bash
# `make package` gives a Debian package that names its real dependencies and whose programs
# run once unpacked: CPack builds it from the build folder into a scratch folder, dpkg -x
# unpacks it into a scratch root, and the installed mailpal and palsetup are run from there
# (palsetup inside tmux, on a terminal too small for it and on one of 80x25). lintian, with its
# informational tags, finds nothing to say of it.
#
#   package_test.sh BUILD_FOLDER [ARCHITECTURE [EMULATOR...]]
# A cross build names its Debian architecture and the emulator its programs run under.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/common.sh"

BUILD=${1:?usage: $0 BUILD_FOLDER [ARCHITECTURE [EMULATOR...]]}
arch=${2:-$(dpkg --print-architecture)}
run=("${@:3}")
for tool in cpack dpkg-deb dpkg-shlibdeps python3; do
  command -v "$tool" >/dev/null || skip "needs $tool (Debian packages cmake, dpkg-dev, python3)"
done
[ -f "$BUILD/CPackConfig.cmake" ] || fail "no CPack configuration in $BUILD"
TMUX_SOCKET=
finish() {
  [ -n "$TMUX_SOCKET" ] && tmux -L "$TMUX_SOCKET" kill-server 2>/dev/null
  cleanup_work
}
trap finish EXIT
make_work package
deb="$WORK/out/mailpal_3.40-1_${arch}.deb"

step "cpack builds the Debian package"
cpack -G DEB --config "$BUILD/CPackConfig.cmake" -B "$WORK/out" >"$WORK/cpack.log" 2>&1 ||
  { cat "$WORK/cpack.log"; fail "cpack failed"; }
[ -f "$deb" ] || { ls "$WORK/out"; fail "no $(basename "$deb")"; }

step "its control data"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = mailpal ] || fail "Package: $(field Package)"
[ "$(field Version)" = 3.40-1 ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
depends=$(field Depends)
echo "Depends: $depends"
for lib in libc6 libstdc++6 libncursesw6; do
  grep -q "\b$lib\b" <<<"$depends" || fail "Depends does not name $lib"
done
dpkg-deb -c "$deb" >"$WORK/contents"
for f in ./usr/bin/mailpal ./usr/bin/palsetup ./usr/share/man/man1/mailpal.1.gz \
         ./usr/share/man/man1/palsetup.1.gz ./usr/share/doc/mailpal/examples/crontab \
         ./usr/share/doc/mailpal/examples/fido-after-session \
         ./usr/share/doc/mailpal/examples/crashmail.prefs ./usr/share/doc/mailpal/copyright \
         ./usr/share/doc/mailpal/docs/palsetup.png; do
  grep -q " $f\$" "$WORK/contents" || fail "the package lacks $f"
done

step "lintian"
if grep -qE '^(MAILPAL_SANITIZE:BOOL=ON|CMAKE_BUILD_TYPE:STRING=Debug)$' "$BUILD/CMakeCache.txt"; then
  # The sanitizers' and the debug build's programs go without the hardening of a release.
  echo "a debug or sanitizer build: its package is not the one that ships, lintian not run"
else
  lintian_program "$BUILD/tools"
  # Every tag down to the informational ones (the hardening tags among them) counts; the
  # package's own overrides say why the rest is not a fault.
  "$LINTIAN" -I --tag-display-limit 0 "$deb" >"$WORK/lintian.out" 2>&1 || true
  grep -v '^running with root privileges is not recommended!$' "$WORK/lintian.out" \
    >"$WORK/lintian.tags" || true
  if [ -s "$WORK/lintian.tags" ]; then
    cat "$WORK/lintian.tags"
    fail "lintian has something to say of $(basename "$deb")"
  fi
  echo "ok: lintian -I finds nothing"
fi

step "unpacked into a scratch root, the programs run"
dpkg -x "$deb" "$WORK/root"
bin="$WORK/root/usr/bin"
# Debian's copyright file in the machine-readable format, with the licence text in full.
python3 - "$WORK/root/usr/share/doc/mailpal/copyright" <<'PY'
import sys
paras = [p for p in open(sys.argv[1], encoding="utf-8").read().split("\n\n") if p.strip()]
fields = [dict(l.split(": ", 1) for l in p.splitlines() if l[:1] != " " and ": " in l)
          for p in paras]
assert fields[0].get("Format", "").startswith("https://www.debian.org/doc/packaging-manuals/copyright-format/1.0"), "no Format header"
files = [f for f in fields if "Files" in f]
assert files and files[0]["Files"] == "*", "no Files: * paragraph"
assert "the Mail-Pal developers" in files[0]["Copyright"], files[0]
licences = [p for p, f in zip(paras, fields) if "Files" not in f and f.get("License") == files[0]["License"]]
assert licences and "Permission is hereby granted" in licences[0], "the licence text is missing"
print("ok: copyright, licence", files[0]["License"])
PY
if command -v readelf >/dev/null; then
  for program in mailpal palsetup; do
    if readelf -S -W "$bin/$program" | grep -E '\.(symtab|debug_[a-z]+)'; then
      fail "the package's $program keeps its symbols or debug data"
    fi
  done
fi
mkdir -p "$WORK/fido/netmail" "$WORK/fido/sem"
config() { # out
  python3 "$HERE/ftn.py" config "$1" --netmail 'C:\NETMAIL' --log 'C:\MAILPAL.LOG' \
    --semaphore 'C:\SEM' --deputy-name "Dave Deputy" --deputy-address 2:250/20 --include "Sam Sysop"
}
config "$WORK/fido/MAILPAL.CFG"
out=$(cd "$WORK/fido" && MAILPAL_DRIVE_C="$WORK/fido" LANG=C ${run[@]+"${run[@]}"} "$bin/mailpal" /D 2>&1) ||
  { echo "$out"; fail "mailpal /D from the package exited with $?"; }
grep -q "Done" <<<"$out" || { echo "$out"; fail "mailpal /D did not finish its run"; }
for page in mailpal.1.gz palsetup.1.gz; do
  err=$(render_man "$WORK/root/usr/share/man/man1/$page" 80 2>&1 >/dev/null) &&
    [ -z "$err" ] || fail "the packaged manual page $page does not render cleanly: $err"
done

if ! command -v tmux >/dev/null; then
  echo "tmux not installed: palsetup not run on a terminal"
  exit 0
fi
TMUX_SOCKET="mailpal-pkg-$$"
emulator=
for word in ${run[@]+"${run[@]}"}; do emulator+="'$word' "; done
# Runs palsetup from the package in a detached tmux terminal of the given size; its exit
# status lands in $WORK/rc.
run_palsetup() { # columns lines
  rm -f "$WORK/rc"
  tmux -L "$TMUX_SOCKET" -f /dev/null new-session -d -x "$1" -y "$2" -c "$WORK/fido" \
    "LANG=C.UTF-8 TERM=xterm-256color $emulator '$bin/palsetup' 2>'$WORK/err'; echo \$? >'$WORK/rc'; sleep 30"
}
wait_for() { # file-or-text seconds
  local i
  for i in $(seq $(($2 * 10))); do
    if [ "$1" = rc ]; then [ -s "$WORK/rc" ] && return 0
    else tmux -L "$TMUX_SOCKET" capture-pane -p | grep -q "$1" && return 0; fi
    sleep 0.1
  done
  return 1
}
run_palsetup 60 20
wait_for rc 10 || fail "palsetup on a 60x20 terminal did not end"
[ "$(cat "$WORK/rc")" = 1 ] || fail "palsetup on 60x20 ended with $(cat "$WORK/rc"), not 1"
grep -q "80" "$WORK/err" || fail "palsetup's refusal does not say what it needs: $(cat "$WORK/err")"
echo "refused 60x20: $(cat "$WORK/err")"
tmux -L "$TMUX_SOCKET" kill-server 2>/dev/null || true
# A new server on the socket just killed can lose the race with the old one's exit.
TMUX_SOCKET="$TMUX_SOCKET-b"

run_palsetup 80 25
wait_for "MAIN SETUP" 30 || { tmux -L "$TMUX_SOCKET" capture-pane -p; fail "no main menu"; }
tmux -L "$TMUX_SOCKET" send-keys Up Enter
wait_for rc 10 || { tmux -L "$TMUX_SOCKET" capture-pane -p; fail "Quit & Abort did not end palsetup"; }
[ "$(cat "$WORK/rc")" = 0 ] || fail "palsetup ended with $(cat "$WORK/rc") after Quit & Abort"
tmux -L "$TMUX_SOCKET" capture-pane -p | grep -q "Exit PALSETUP" || fail "no exit screen"
config "$WORK/expected.cfg"
cmp -s "$WORK/fido/MAILPAL.CFG" "$WORK/expected.cfg" || fail "Quit & Abort changed MAILPAL.CFG"
echo "ok: $(basename "$deb") installs and runs"
