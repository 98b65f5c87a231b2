#!/usr/bin/env bash
# `make install` lays out what a sysop expects: both programs, both manual pages and the
# examples, under the chosen prefix and DESTDIR, and the installed forwarder runs.
#
#   install_test.sh BUILD_FOLDER
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/common.sh"

BUILD=${1:?usage: $0 BUILD_FOLDER}
command -v python3 >/dev/null || skip "needs python3"
trap cleanup_work EXIT
make_work install

step "cmake --install with prefix /opt/fido and DESTDIR"
DESTDIR="$WORK/stage" cmake --install "$BUILD" --prefix /opt/fido >"$WORK/install.log" 2>&1 ||
  { cat "$WORK/install.log"; fail "cmake --install failed"; }
root="$WORK/stage/opt/fido"
for page in mailpal.1 palsetup.1; do
  [ -e "$root/share/man/man1/$page.gz" ] || [ -e "$root/share/man/man1/$page" ] ||
    fail "not installed: share/man/man1/$page"
done
for f in bin/mailpal bin/palsetup share/doc/mailpal/README.md share/doc/mailpal/examples/crontab \
         share/doc/mailpal/examples/mailpal.service share/doc/mailpal/examples/mailpal.timer \
         share/doc/mailpal/examples/logrotate share/doc/mailpal/examples/binkd-exec.conf \
         share/doc/mailpal/examples/fido-after-session \
         share/doc/mailpal/examples/MIGRATING-FROM-DOS.md; do
  [ -e "$root/$f" ] || fail "not installed: $f"
done
[ -x "$root/bin/mailpal" ] && [ -x "$root/bin/palsetup" ] || fail "programs not executable"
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
echo "ok: install tree under $root"
