#!/usr/bin/env bash
# mailpal between real FidoNet software from Debian: crashmail tosses an arriving packet into
# the sysop's *.MSG netmail folder, mailpal forwards the sysop's netmail to the deputy, crashmail
# scans the folder and packs the copy for the deputy, and binkd carries that packet over
# loopback (127.0.0.1 only) to the deputy's node, whose crashmail tosses it into its own netmail
# folder. Every stage is decoded and checked. Exits 77 (skipped) where the tools cannot be had.
#
#   crashmail_binkd_test.sh MAILPAL_BINARY
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/common.sh"

MAILPAL=${1:?usage: $0 MAILPAL_BINARY}
[ -x "$MAILPAL" ] || fail "no mailpal binary at $MAILPAL"
command -v python3 >/dev/null || skip "needs python3"
need_packages crashmail binkd
command -v crashmail >/dev/null || skip "crashmail is not on PATH"
BINKD=$(command -v binkd || echo /usr/sbin/binkd)
[ -x "$BINKD" ] || skip "binkd is not installed"

SERVER_PID=
finish() {
  if [ -n "$SERVER_PID" ] && kill -0 "$SERVER_PID" 2>/dev/null; then
    kill "$SERVER_PID" 2>/dev/null || true
    wait "$SERVER_PID" 2>/dev/null || true
  fi
  cleanup_work
}
trap finish EXIT
make_work interop
A=$WORK/a   # the sysop's node 2:250/10, where mailpal runs
B=$WORK/b   # the deputy's point 2:250/20.5
for n in "$A" "$B"; do mkdir -p "$n"/{inbound,insecure,outbound,netmail,bad,tmp,partial,sem,log}; done

# crashmail.prefs for a node: address, netmail folder, the links and the route to the deputy.
crashmail_prefs() { # dir sysop aka link route...
  local dir=$1 sysop=$2 aka=$3 link=$4
  shift 4
  cat <<EOF
SYSOP "$sysop"
LOGFILE "$dir/crashmail.log"
LOGLEVEL 4
DUPEFILE "$dir/crashmail.dupes" 200
DUPEMODE IGNORE
DEFAULTZONE 2
INBOUND "$dir/inbound"
OUTBOUND "$dir/outbound"
TEMPDIR "$dir/tmp"
CREATEPKTDIR "$dir/tmp"
PACKETDIR "$dir/outbound"
STATSFILE "$dir/crashmail.stats"
FORCEINTL
AKA $aka
DOMAIN "fidonet"
NODE $link "" ""
NODE 2:250/1 "" ""
EOF
  local r
  for r in "$@"; do echo "ROUTE $r"; done
  cat <<EOF
NETMAIL "NETMAIL" $aka MSG "$dir/netmail"
AREA "BAD" $aka MSG "$dir/bad"
EOF
}
crashmail_prefs "$A" "Sam Sysop" 2:250/10 2:250/20.5 '"2:250/20.5" "2:250/20.5" 2:250/10' \
  >"$A/crashmail.prefs"
crashmail_prefs "$B" "Dave Deputy" 2:250/20.5 2:250/10 >"$B/crashmail.prefs"
crashmail_a() { timeout 60 crashmail "$@" SETTINGS "$A/crashmail.prefs" >>"$A/crashmail.out" 2>&1; }
crashmail_b() { timeout 60 crashmail "$@" SETTINGS "$B/crashmail.prefs" >>"$B/crashmail.out" 2>&1; }
show_logs() {
  local f
  for f in "$@"; do [ -f "$f" ] && { echo "== $f"; tail -40 "$f"; }; done
  return 0
}

step "a packet of two netmails arrives; crashmail tosses it into the netmail folder"
python3 "$HERE/interop_checks.py" inbound "$A/inbound/0000beef.pkt"
crashmail_a TOSS || { show_logs "$A/crashmail.out"; fail "crashmail TOSS at the sysop's node"; }
ls "$A/netmail"/*.msg >/dev/null 2>&1 || { show_logs "$A/crashmail.out"; fail "nothing tossed"; }
before=$(ls "$A/netmail" | sort -n | tr '\n' ' ')
echo "netmail folder: $before"

step "mailpal forwards the sysop's netmail (folders named by drive C:, as on DOS)"
# The previous run was an hour ago, so the tossed messages are new.
touch -d '-1 hour' "$A/netmail/mailpal.tim"
python3 "$HERE/ftn.py" config "$A/mailpal.cfg" --netmail 'C:\NETMAIL' \
  --log 'C:\LOG\MAIL$TASK$.LOG' --semaphore 'C:\SEM' --deputy-name "Dave Deputy" \
  --deputy-address "2:250/20.5@fidonet" --include "Sam Sysop" --flags 0x0101
# /D: the activity window is not applied, so the test does not depend on the clock.
(cd "$WORK" && MAILPAL='C:\' MAILPAL_DRIVE_C="$A" TASK=1 LANG=C \
  "$MAILPAL" /D >"$WORK/mailpal1.out" 2>"$WORK/mailpal1.err") ||
  { cat "$WORK/mailpal1.out" "$WORK/mailpal1.err"; fail "mailpal exited with $?"; }
cat "$WORK/mailpal1.out"; echo
highest=$(ls "$A/netmail" | sed -n 's/^\([0-9]*\)\.msg$/\1/p' | sort -n | tail -1)
copy="$A/netmail/$highest.msg"
[ "$(ls "$A/netmail" | grep -c '\.msg$')" -eq 3 ] ||
  fail "expected two tossed messages and one copy, found: $(ls "$A/netmail" | tr '\n' ' ')"
python3 "$HERE/interop_checks.py" copy "$copy"
grep -q "Message from Ann Author forwarded to Dave Deputy" "$A/log/mail1.log" ||
  fail "no log line in log/mail1.log"
[ -e "$A/sem/fdrescan.now" ] || fail "no FDRESCAN.NOW asking the mailer to rescan"
[ ! -e "$A/sem/fdnoscan.now" ] && [ ! -e "$A/sem/mailpal.bsy" ] ||
  fail "mailpal left its semaphores behind"

# What a run outside debug mode does at its end: the next run looks only at what changed since.
touch "$A/netmail/mailpal.tim"

step "crashmail scans the netmail folder and packs the copy for the deputy"
crashmail_a SCAN || { show_logs "$A/crashmail.out"; fail "crashmail SCAN"; }
pkt="$A/outbound/00fa0014.pnt/00000005.out"
[ -f "$pkt" ] || { show_logs "$A/crashmail.out"; find "$A/outbound"; fail "no packet for 2:250/20.5"; }
python3 "$HERE/interop_checks.py" packet "$pkt" "$copy"

step "a second mailpal run after the mailer's scan leaves its own copy alone"
(cd "$A" && MAILPAL_DRIVE_C="$A" TASK=1 LANG=C "$MAILPAL" /D >"$WORK/mailpal2.out" 2>&1) ||
  { cat "$WORK/mailpal2.out"; fail "second mailpal run"; }
grep -q "Message $highest created by mailpal ignored" "$WORK/mailpal2.out" ||
  { cat "$WORK/mailpal2.out"; fail "the second run did not recognise its own copy"; }
[ "$(ls "$A/netmail" | grep -c '\.msg$')" -eq 3 ] || fail "the second run wrote another copy"

step "binkd carries the packet over loopback to the deputy's node"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
binkd_cfg() { # dir address sysop link
  cat <<EOF
log $1/binkd.log
loglevel 4
conlog 0
domain fidonet $1/outbound 2
address $2@fidonet
sysname "mailpal interop $2"
location "loopback"
sysop "$3"
nodeinfo 115200,TCP,BINKP
inbound $1/inbound
inbound-nonsecure $1/insecure
temp-inbound $1/partial
pid-file $1/binkd.pid
oport $port
call-delay 1s
rescan-delay 1s
node $4@fidonet 127.0.0.1:$port loopsecret
EOF
}
binkd_cfg "$A" 2:250/10 "Sam Sysop" 2:250/20.5 >"$A/binkd.cfg"
binkd_cfg "$B" 2:250/20.5 "Dave Deputy" 2:250/10 >"$B/binkd.cfg"
echo "listen 127.0.0.1:$port" >>"$B/binkd.cfg"
timeout 120 "$BINKD" -s "$B/binkd.cfg" >"$B/binkd.out" 2>&1 &
SERVER_PID=$!
for _ in $(seq 50); do
  python3 -c "import socket,sys; socket.create_connection(('127.0.0.1', $port), 0.2).close()" \
    2>/dev/null && break
  kill -0 "$SERVER_PID" 2>/dev/null || { show_logs "$B/binkd.out" "$B/binkd.log"; fail "binkd server ended"; }
  sleep 0.2
done
timeout 60 "$BINKD" -p -P 2:250/20.5 "$A/binkd.cfg" >"$A/binkd.out" 2>&1 ||
  { show_logs "$A/binkd.log" "$B/binkd.log"; fail "binkd poll of 2:250/20.5 failed"; }
kill "$SERVER_PID" 2>/dev/null || true
wait "$SERVER_PID" 2>/dev/null || true
SERVER_PID=
[ ! -e "$pkt" ] || { show_logs "$A/binkd.log"; fail "binkd did not send $pkt"; }
ls "$B/inbound"/*.pkt >/dev/null 2>&1 ||
  { show_logs "$A/binkd.log" "$B/binkd.log"; fail "no packet in the deputy's secure inbound"; }

step "the deputy's crashmail tosses it into the deputy's netmail folder"
crashmail_b TOSS || { show_logs "$B/crashmail.out"; fail "crashmail TOSS at the deputy's node"; }
got=$(ls "$B/netmail" | grep '\.msg$' | sort -n | tail -1 || true)
[ -n "$got" ] || { show_logs "$B/crashmail.out"; ls -R "$B"; fail "nothing tossed at the deputy's node"; }
python3 "$HERE/interop_checks.py" delivered "$B/netmail/$got"

echo "interop passed: crashmail toss -> mailpal -> crashmail scan -> binkd -> crashmail toss"
