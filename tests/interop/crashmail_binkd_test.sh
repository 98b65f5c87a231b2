#!/usr/bin/env bash
# mailpal between real FidoNet software from Debian. A sender's node delivers a packet of two
# netmails to the sysop's node with binkd over loopback (127.0.0.1 only); binkd's exec hook
# there runs examples/fido-after-session: crashmail tosses the packet into the *.MSG netmail
# folder, mailpal forwards the sysop's netmail to the deputy, crashmail scans the folder and
# packs the copy for the deputy. binkd then carries that packet to the deputy's point, whose
# crashmail tosses it into its own netmail folder. Every stage is decoded and checked; every
# process is bounded by a timeout and ended by the test. Exits 77 (skipped) where the tools
# cannot be had.
#
#   crashmail_binkd_test.sh MAILPAL_BINARY
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
. "$HERE/common.sh"

MAILPAL=${1:?usage: $0 MAILPAL_BINARY}
[ -x "$MAILPAL" ] || fail "no mailpal binary at $MAILPAL"
MAILPAL=$(cd "$(dirname "$MAILPAL")" && pwd)/$(basename "$MAILPAL")
command -v python3 >/dev/null || skip "needs python3"
command -v flock >/dev/null || skip "needs flock (Debian package util-linux)"
need_packages crashmail binkd
command -v crashmail >/dev/null || skip "crashmail is not on PATH"
BINKD=$(command -v binkd || echo /usr/sbin/binkd)
[ -x "$BINKD" ] || skip "binkd is not installed"

SERVERS=()
finish() {
  local pid
  for pid in "${SERVERS[@]}"; do
    if kill -0 "$pid" 2>/dev/null; then
      kill "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    fi
  done
  cleanup_work
}
trap finish EXIT
make_work interop
S=$WORK/s   # the sender's node 2:250/1
A=$WORK/a   # the sysop's node 2:250/10, where mailpal runs
B=$WORK/b   # the deputy's point 2:250/20.5
for n in "$S" "$A" "$B"; do
  mkdir -p "$n"/{inbound,insecure,outbound,netmail,bad,tmp,partial,sem,log}
done

show_logs() {
  local f
  for f in "$@"; do [ -f "$f" ] && { echo "== $f"; tail -40 "$f"; }; done
  return 0
}
free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# crashmail.prefs of a node: its address, netmail folder, links and routes.
crashmail_prefs() { # dir sysop aka link route...
  local dir=$1 sysop=$2 aka=$3 link=$4 r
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
  for r in "$@"; do echo "ROUTE $r"; done
  cat <<EOF
NETMAIL "NETMAIL" $aka MSG "$dir/netmail"
AREA "BAD" $aka MSG "$dir/bad"
EOF
}
crashmail_prefs "$A" "Sam Sysop" 2:250/10 2:250/20.5 '"2:250/20.5" "2:250/20.5" 2:250/10' \
  >"$A/crashmail.prefs"
crashmail_prefs "$B" "Dave Deputy" 2:250/20.5 2:250/10 >"$B/crashmail.prefs"

# binkd.cfg of a node: listening on 127.0.0.1 only (or not at all), links as "address host".
binkd_cfg() { # dir address sysop listen-port|- link...
  local dir=$1 address=$2 sysop=$3 listen=$4 link
  shift 4
  cat <<EOF
log $dir/binkd.log
loglevel 4
conlog 0
domain fidonet $dir/outbound 2
address $address@fidonet
sysname "mailpal interop $address"
location "loopback"
sysop "$sysop"
nodeinfo 115200,TCP,BINKP
inbound $dir/inbound
inbound-nonsecure $dir/insecure
temp-inbound $dir/partial
pid-file $dir/binkd.pid
call-delay 1s
rescan-delay 1s
EOF
  [ "$listen" = - ] || echo "listen 127.0.0.1:$listen"
  for link in "$@"; do echo "node ${link%% *}@fidonet ${link#* } loopsecret"; done
}
port_a=$(free_port)
port_b=$(free_port)
binkd_cfg "$S" 2:250/1 "Ann Author" - "2:250/10 127.0.0.1:$port_a" >"$S/binkd.cfg"
binkd_cfg "$A" 2:250/10 "Sam Sysop" "$port_a" "2:250/1 -" "2:250/20.5 127.0.0.1:$port_b" \
  >"$A/binkd.cfg"
binkd_cfg "$B" 2:250/20.5 "Dave Deputy" "$port_b" "2:250/10 -" >"$B/binkd.cfg"
# The sysop's binkd runs the after-session script of the examples, as the README sets it up.
echo "exec \"$ROOT/examples/fido-after-session\" *.pkt" >>"$A/binkd.cfg"

# mailpal's configuration, with DOS paths on drive C:, which stands for the node's folder.
python3 "$HERE/ftn.py" config "$A/mailpal.cfg" --netmail 'C:\NETMAIL' \
  --log 'C:\LOG\MAIL$TASK$.LOG' --semaphore 'C:\SEM' --deputy-name "Dave Deputy" \
  --deputy-address "2:250/20.5@fidonet" --include "Sam Sysop" --flags 0x0101
# The previous run was an hour ago, so what arrives now is new.
touch -d '-1 hour' "$A/netmail/mailpal.tim"
mkdir -p "$WORK/bin"
ln -s "$MAILPAL" "$WORK/bin/mailpal"

# Starts the binkd server of a node and waits until it listens. The environment is what the
# after-session script reads: /D keeps the run independent of the clock's activity window.
start_server() { # dir port
  PATH="$WORK/bin:$PATH" CRASHMAIL_PREFS="$A/crashmail.prefs" MAILPAL_CFG="$A/mailpal.cfg" \
    MAILPAL_OPTIONS=/D MAILPAL_DRIVE_C="$A" TASK=1 LOCK_FILE="$WORK/after-session.lock" \
    LANG=C timeout 120 "$BINKD" -s "$1/binkd.cfg" >"$1/binkd.out" 2>&1 &
  SERVERS+=("$!")
  local i
  for i in $(seq 50); do
    python3 -c "import socket; socket.create_connection(('127.0.0.1', $2), 0.2).close()" \
      2>/dev/null && return 0
    kill -0 "${SERVERS[-1]}" 2>/dev/null || break
    sleep 0.2
  done
  show_logs "$1/binkd.out" "$1/binkd.log"
  fail "the binkd server of $1 did not come up on port $2"
}
# One session from a node to a link: binkd -p quits once its queue is empty.
poll() { # dir address
  timeout 60 "$BINKD" -p -P "$2" "$1/binkd.cfg" >>"$1/binkd.out" 2>&1 ||
    { show_logs "$1/binkd.log"; fail "binkd poll of $2 from $1 failed"; }
}

step "the sender's binkd delivers a packet of two netmails to the sysop's node"
python3 "$HERE/interop_checks.py" inbound "$S/outbound/00fa000a.out"
start_server "$A" "$port_a"
poll "$S" 2:250/10
[ ! -e "$S/outbound/00fa000a.out" ] || fail "the sender's binkd did not send its packet"

step "binkd's exec hook: crashmail tosses, mailpal forwards, crashmail packs for the deputy"
pkt="$A/outbound/00fa0014.pnt/00000005.out"
for _ in $(seq 300); do [ -f "$pkt" ] && break; sleep 0.2; done
# The script holds its lock until its last step has ended.
timeout 60 flock "$WORK/after-session.lock" true || fail "the after-session script did not end"
[ -f "$pkt" ] || { show_logs "$A/binkd.log" "$A/binkd.out" "$A/crashmail.log"; find "$A";
                   fail "no packet for 2:250/20.5 after the hook"; }
grep -q "fido-after-session" "$A/binkd.log" || fail "binkd did not log running the hook"
echo "netmail folder: $(ls "$A/netmail" | tr '\n' ' ')"
[ "$(ls "$A/netmail" | grep -c '\.msg$')" -eq 3 ] ||
  fail "expected two tossed messages and one copy, found: $(ls "$A/netmail" | tr '\n' ' ')"
highest=$(ls "$A/netmail" | sed -n 's/^\([0-9]*\)\.msg$/\1/p' | sort -n | tail -1)
copy="$A/netmail/$highest.msg"
python3 "$HERE/interop_checks.py" copy "$copy"
grep -q "Message from Ann Author forwarded to Dave Deputy" "$A/log/mail1.log" ||
  fail "no log line in log/mail1.log"
[ -e "$A/sem/fdrescan.now" ] || fail "no FDRESCAN.NOW asking the mailer to rescan"
[ ! -e "$A/sem/fdnoscan.now" ] && [ ! -e "$A/sem/mailpal.bsy" ] ||
  fail "mailpal left its semaphores behind"
python3 "$HERE/interop_checks.py" packet "$pkt" "$copy"

step "a second mailpal run after the tosser's scan leaves its own copy alone"
# A run outside debug mode renews the timestamp to the moment its scan began, so the next run
# examines only what changed since: here the copy, which the tosser's scan marked as sent,
# and not the two tossed messages. The configuration is found through MAILPAL, a DOS folder
# on drive C:.
python3 -c 'import os, sys; t = os.stat(sys.argv[1]).st_mtime_ns - 1; os.utime(sys.argv[2], ns=(t, t))' \
  "$copy" "$A/netmail/mailpal.tim"
(cd "$WORK" && MAILPAL='C:\' MAILPAL_DRIVE_C="$A" TASK=1 LANG=C "$MAILPAL" /D \
  >"$WORK/mailpal2.out" 2>&1) || { cat "$WORK/mailpal2.out"; fail "second mailpal run"; }
grep -q "Message $highest created by mailpal ignored" "$WORK/mailpal2.out" ||
  { cat "$WORK/mailpal2.out"; fail "the second run did not recognise its own copy"; }
[ "$(ls "$A/netmail" | grep -c '\.msg$')" -eq 3 ] || fail "the second run wrote another copy"

step "binkd carries the packet over loopback to the deputy's point"
start_server "$B" "$port_b"
poll "$A" 2:250/20.5
[ ! -e "$pkt" ] || { show_logs "$A/binkd.log"; fail "binkd did not send $pkt"; }
ls "$B/inbound"/*.pkt >/dev/null 2>&1 ||
  { show_logs "$A/binkd.log" "$B/binkd.log"; fail "no packet in the deputy's secure inbound"; }

step "the deputy's crashmail tosses it into the deputy's netmail folder"
timeout 60 crashmail TOSS SETTINGS "$B/crashmail.prefs" >"$B/crashmail.out" 2>&1 ||
  { show_logs "$B/crashmail.out"; fail "crashmail TOSS at the deputy's point"; }
got=$(ls "$B/netmail" | grep '\.msg$' | sort -n | tail -1 || true)
[ -n "$got" ] || { show_logs "$B/crashmail.out"; ls -R "$B"; fail "nothing tossed at the deputy's point"; }
python3 "$HERE/interop_checks.py" delivered "$B/netmail/$got"

echo "interop passed: binkd -> crashmail toss -> mailpal -> crashmail scan -> binkd -> crashmail toss"
