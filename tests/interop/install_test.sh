#!/usr/bin/env bash
# `make install` lays out what a sysop expects: both programs (stripped), both manual pages,
# the README with what it links to, the licence and the examples, under the chosen prefix and
# DESTDIR, and the installed forwarder runs; `make uninstall` then removes it all again.
#
#   install_test.sh BUILD_FOLDER
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
. "$HERE/common.sh"

BUILD=${1:?usage: $0 BUILD_FOLDER}
command -v python3 >/dev/null || skip "needs python3"
command -v make >/dev/null || skip "needs make"
trap cleanup_work EXIT
make_work install

step "make install's own command, with prefix /opt/fido and DESTDIR"
# The last command `make install` would run is the install itself (the build before it is the
# test's own build, already done).
install_cmd=$(make -s -n -C "$ROOT" install BUILD="$BUILD" PREFIX=/opt/fido \
              DESTDIR="$WORK/stage" | tail -1)
grep -q "cmake --install" <<<"$install_cmd" || fail "make install runs no cmake --install: $install_cmd"
echo "$install_cmd"
(cd "$ROOT" && eval "$install_cmd") >"$WORK/install.log" 2>&1 ||
  { cat "$WORK/install.log"; fail "make install's command failed"; }
root="$WORK/stage/opt/fido"
for page in mailpal.1 palsetup.1; do
  [ -e "$root/share/man/man1/$page.gz" ] || [ -e "$root/share/man/man1/$page" ] ||
    fail "not installed: share/man/man1/$page"
done
for f in bin/mailpal bin/palsetup share/doc/mailpal/README.md share/doc/mailpal/examples/crontab \
         share/doc/mailpal/examples/mailpal.service share/doc/mailpal/examples/mailpal.timer \
         share/doc/mailpal/examples/logrotate share/doc/mailpal/examples/binkd-exec.conf \
         share/doc/mailpal/examples/fido-after-session share/doc/mailpal/examples/crashmail.prefs \
         share/doc/mailpal/examples/MIGRATING-FROM-DOS.md; do
  [ -e "$root/$f" ] || fail "not installed: $f"
done
[ -x "$root/bin/mailpal" ] && [ -x "$root/bin/palsetup" ] || fail "programs not executable"
if command -v readelf >/dev/null; then
  for program in mailpal palsetup; do
    if readelf -S -W "$root/bin/$program" | grep -E '\.(symtab|debug_[a-z]+)'; then
      fail "bin/$program is installed with its symbols or debug data"
    fi
  done
fi
for f in LICENSE copyright; do
  grep -q "the Mail-Pal developers" "$root/share/doc/mailpal/$f" ||
    fail "share/doc/mailpal/$f does not name the copyright holders"
done
grep -q "^License: Expat" "$root/share/doc/mailpal/copyright" ||
  fail "share/doc/mailpal/copyright states no licence"

step "every page and picture the installed README links to is installed beside it"
python3 - "$root/share/doc/mailpal/README.md" <<'PY'
import os, re, sys
readme = sys.argv[1]
text = open(readme, encoding="utf-8").read()
targets = re.findall(r"\]\(([^)\s]+)\)", text)
assert targets, "no links found in the README"
missing = []
for t in targets:
    if re.match(r"[a-z]+:", t) or t.startswith("#"):
        continue
    path = os.path.join(os.path.dirname(readme), t.split("#")[0])
    if not os.path.exists(path):
        missing.append(t)
if missing:
    sys.exit("the installed README links to what is not installed: " + ", ".join(missing))
print("ok: %d links of the installed README" % len(targets))
PY
[ -x "$root/share/doc/mailpal/examples/fido-after-session" ] ||
  fail "the after-session script lost its execute bit"
[ "$(ls "$WORK/stage")" = opt ] || fail "files installed outside the prefix: $(ls "$WORK/stage")"

step "the installed examples are well-formed"
ex="$root/share/doc/mailpal/examples"
sh -n "$ex/fido-after-session" || fail "fido-after-session does not parse"
if command -v systemd-analyze >/dev/null; then
  mkdir -p "$WORK/units"
  sed "s#/usr/bin/mailpal#$root/bin/mailpal#" "$ex/mailpal.service" >"$WORK/units/mailpal.service"
  cp "$ex/mailpal.timer" "$WORK/units/"
  systemd-analyze verify --man=no "$WORK/units/mailpal.service" "$WORK/units/mailpal.timer" ||
    fail "systemd-analyze rejects the example service or timer"
fi

step "the installed mailpal runs a debug pass on a small configuration"
mkdir -p "$WORK/fido/netmail" "$WORK/fido/sem"
python3 "$HERE/ftn.py" config "$WORK/fido/mailpal.cfg" --netmail 'C:\NETMAIL' \
  --log 'C:\MAILPAL.LOG' --semaphore 'C:\SEM' --deputy-name "Dave Deputy" \
  --deputy-address 2:250/20 --include "Sam Sysop"
out=$(cd "$WORK/fido" && MAILPAL_DRIVE_C="$WORK/fido" LANG=C "$root/bin/mailpal" /D 2>&1) ||
  { echo "$out"; fail "installed mailpal /D exited with $?"; }
grep -q "Done" <<<"$out" || { echo "$out"; fail "no Done at the end of the run"; }
set +e
out=$("$root/bin/mailpal" /X 2>&1)
rc=$?
set -e
[ $rc -eq 1 ] && [ "$out" = "Unknow flag specified" ] ||
  fail "mailpal /X gave exit $rc and '$out'"
step "make uninstall removes what make install put there"
make -s -C "$ROOT" uninstall BUILD="$BUILD" DESTDIR="$WORK/stage" >"$WORK/uninstall.log" 2>&1 ||
  { cat "$WORK/uninstall.log"; fail "make uninstall failed"; }
left=$(find "$WORK/stage" ! -type d)
[ -z "$left" ] || fail "left after make uninstall: $left"
[ ! -e "$root/share/doc/mailpal" ] || fail "make uninstall left share/doc/mailpal"
[ -d "$root/bin" ] || fail "make uninstall removed the shared folder bin"
echo "ok: install tree under $root, and uninstalled"
