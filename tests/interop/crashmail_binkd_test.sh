#!/usr/bin/env bash
# mailpal between real FidoNet software from Debian. A sender's node delivers a packet of two
# netmails to the sysop's node with binkd over loopback (127.0.0.1 only); binkd's exec hook
# there, the line of examples/binkd-exec.conf, runs examples/fido-after-session with its own
# defaults and crashmail's settings as examples/crashmail.prefs ships them: crashmail tosses the packet into the *.MSG netmail folder, mailpal forwards the
# sysop's netmail to the deputy, crashmail scans the folder and packs the copy for the deputy.
# binkd then carries that packet to the deputy's point, whose crashmail tosses it into its own
# netmail folder. Every stage is decoded and checked; every process is bounded by a timeout and
# ended by the test. Exits 77 (skipped) where the tools cannot be had.
#
# The sysop's binkd runs as Debian's binkd.service runs it: as the user ftn, with /home and
# /root hidden, the whole system read-only but for /var/spool/ftn and /var/log/binkd (here
# folders of the test, mounted there), a /tmp of its own, a bare environment and no
# privileges, mailpal where the Debian package puts it. That takes a mount namespace of the
# test's own, so root.
#
#   crashmail_binkd_test.sh MAILPAL_BINARY TOOLS_FOLDER
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
. "$HERE/common.sh"

MAILPAL=${1:?usage: $0 MAILPAL_BINARY TOOLS_FOLDER}
TOOLS=${2:?usage: $0 MAILPAL_BINARY TOOLS_FOLDER}
[ -x "$MAILPAL" ] || fail "no mailpal binary at $MAILPAL"
command -v python3 >/dev/null || skip "needs python3"
need_ftn_node
need_packages crashmail
command -v crashmail >/dev/null || skip "crashmail is not on PATH"
binkd_binary "$TOOLS"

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
B=$WORK/b   # the deputy's point 2:250/20.5
for n in "$S" "$B"; do
  mkdir -p "$n"/{inbound,outbound,netmail,bad,tmp,partial}
done
# The sysop's node 2:250/10, where mailpal runs, in Debian's FidoNet layout: A_SPOOL is its
# /var/spool/ftn, A_LOG its /var/log/binkd, A_BIN its /usr/local/bin and A_PKG what the
# package adds to its /usr/bin.
SPOOL=/var/spool/ftn
BINKD_LOG=/var/log/binkd
A_SPOOL=$WORK/a/spool
A_LOG=$WORK/a/log
A_BIN=$WORK/a/bin
A_PKG=$WORK/a/usr-bin
mkdir -p "$A_SPOOL"/{inb,outb,netmail,bad,tmp,partial,sem} "$A_LOG" "$A_BIN" "$A_PKG"

show_logs() {
  local f
  for f in "$@"; do [ -f "$f" ] && { echo "== $f"; tail -40 "$f"; }; done
  return 0
}
free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# crashmail.prefs of a node: its address, folders, links and routes.
crashmail_prefs() { # dir inbound outbound logdir sysop aka link route...
  local dir=$1 inbound=$2 outbound=$3 logdir=$4 sysop=$5 aka=$6 link=$7 r
  shift 7
  cat <<EOF
SYSOP "$sysop"
LOGFILE "$logdir/crashmail.log"
LOGLEVEL 4
DUPEFILE "$dir/crashmail.dupes" 200
DUPEMODE IGNORE
DEFAULTZONE 2
INBOUND "$inbound"
OUTBOUND "$outbound"
TEMPDIR "$dir/tmp"
CREATEPKTDIR "$dir/tmp"
PACKETDIR "$outbound"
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
# The sysop's node takes the example as it is shipped: its addresses are this test's.
cp "$ROOT/examples/crashmail.prefs" "$A_SPOOL/crashmail.prefs"
crashmail_prefs "$B" "$B/inbound" "$B/outbound" "$B" "Dave Deputy" 2:250/20.5 2:250/10 \
  >"$B/crashmail.prefs"

# binkd.cfg of a node: listening on 127.0.0.1 only (or not at all), links as "address host".
binkd_cfg() { # dir inbound outbound logdir address sysop listen-port|- link...
  local dir=$1 inbound=$2 outbound=$3 logdir=$4 address=$5 sysop=$6 listen=$7 link
  shift 7
  cat <<EOF
log $logdir/binkd.log
loglevel 4
conlog 0
domain fidonet $outbound 2
address $address@fidonet
sysname "mailpal interop $address"
location "loopback"
sysop "$sysop"
nodeinfo 115200,TCP,BINKP
inbound $inbound
inbound-nonsecure $inbound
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
binkd_cfg "$S" "$S/inbound" "$S/outbound" "$S" 2:250/1 "Ann Author" - \
  "2:250/10 127.0.0.1:$port_a" >"$S/binkd.cfg"
binkd_cfg "$SPOOL" "$SPOOL/inb" "$SPOOL/outb" "$BINKD_LOG" 2:250/10 "Sam Sysop" "$port_a" \
  "2:250/1 -" "2:250/20.5 127.0.0.1:$port_b" >"$A_SPOOL/binkd.cfg"
binkd_cfg "$B" "$B/inbound" "$B/outbound" "$B" 2:250/20.5 "Dave Deputy" "$port_b" \
  "2:250/10 -" >"$B/binkd.cfg"
# The sysop's binkd runs the after-session script with the exec line of the examples; the
# script and the programs are where that line and `make install` put them.
grep '^exec ' "$ROOT/examples/binkd-exec.conf" >>"$A_SPOOL/binkd.cfg" ||
  fail "no exec line in examples/binkd-exec.conf"
grep -q '"/usr/local/bin/fido-after-session"' "$A_SPOOL/binkd.cfg" ||
  fail "the exec line does not run /usr/local/bin/fido-after-session"
cp "$ROOT/examples/fido-after-session" "$BINKD" "$A_BIN/"
cp "$MAILPAL" "$A_PKG/"

# mailpal's configuration as palsetup stores it, where the after-session script looks for it.
python3 "$HERE/ftn.py" config "$A_SPOOL/mailpal.cfg" --netmail '/VAR/SPOOL/FTN/NETMAIL' \
  --log '/VAR/LOG/BINKD/MAILPAL.LOG' --semaphore '/VAR/SPOOL/FTN/SEM' \
  --deputy-name "Dave Deputy" --deputy-address "2:250/20.5@fidonet" --include "Sam Sysop" \
  --flags 0x0101
# The previous run was an hour ago, so what arrives now is new.
touch -d '-1 hour' "$A_SPOOL/netmail/mailpal.tim"

# As binkd.service runs the sysop's binkd. One setting of the script is the test's:
# MAILPAL_OPTIONS is /D so that the run does not hang on the clock's activity window.
ftn_node "$WORK/a" "$A_SPOOL" "$A_LOG" "$A_BIN" "$A_PKG"
as_binkd_service=("${AS_SERVICE[@]}" MAILPAL_OPTIONS=/D)

step "the sysop's node is held to the restrictions of binkd.service"
# shellcheck disable=SC2016
"${as_binkd_service[@]}" /bin/sh -c '
  [ "$(id -un)" = ftn ] || { echo "runs as $(id -un), not ftn"; exit 1; }
  touch /var/spool/ftn/.w /var/log/binkd/.w /tmp/.w || exit 1
  rm /var/spool/ftn/.w /var/log/binkd/.w
  for f in /etc/.w /usr/.w /var/.w /var/spool/.w /var/log/.w /usr/local/bin/.w; do
    if touch "$f" 2>/dev/null; then echo "could write $f"; exit 1; fi
  done
  if ls /home /root >/dev/null 2>&1; then echo "could read /home or /root"; exit 1; fi
  [ -x /usr/local/bin/fido-after-session ] && [ "$(command -v mailpal)" = /usr/bin/mailpal ]
' || fail "the restrictions of binkd.service could not be set up"

# Starts a binkd server and waits until it listens.
start_server() { # port out command...
  local port=$1 out=$2 i
  shift 2
  "$@" >"$out" 2>&1 &
  SERVERS+=("$!")
  for i in $(seq 50); do
    python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 0.2).close()" \
      2>/dev/null && return 0
    kill -0 "${SERVERS[-1]}" 2>/dev/null || break
    sleep 0.2
  done
  show_logs "$out"
  fail "the binkd server did not come up on port $port"
}
# One session from a node to a link: binkd -p quits once its queue is empty.
poll() { # address log command...
  local address=$1 log=$2
  shift 2
  "$@" >>"$WORK/poll.out" 2>&1 ||
    { show_logs "$log" "$WORK/poll.out"; fail "binkd poll of $address failed"; }
}

step "the sender's binkd delivers a packet of three netmails to the sysop's node"
python3 "$HERE/interop_checks.py" inbound "$S/outbound/00fa000a.out"
start_server "$port_a" "$WORK/a/binkd.out" \
  "${as_binkd_service[@]}" timeout 120 /usr/local/bin/binkd -s "$SPOOL/binkd.cfg"
poll 2:250/10 "$S/binkd.log" timeout 60 "$BINKD" -p -P 2:250/10 "$S/binkd.cfg"
[ ! -e "$S/outbound/00fa000a.out" ] || fail "the sender's binkd did not send its packet"

step "binkd's exec hook: crashmail tosses, mailpal forwards, crashmail packs for the deputy"
pkt="$A_SPOOL/outb/00fa0014.pnt/00000005.out"
for _ in $(seq 300); do [ -f "$pkt" ] && break; sleep 0.2; done
# The script holds its lock until its last step has ended.
timeout 60 flock "$A_SPOOL/fido-after-session.lock" true ||
  fail "the after-session script did not end"
[ -f "$pkt" ] || { show_logs "$A_LOG/binkd.log" "$WORK/a/binkd.out" "$A_LOG/crashmail.log";
                   find "$WORK/a"; fail "no packet for 2:250/20.5 after the hook"; }
grep -q "fido-after-session" "$A_LOG/binkd.log" || fail "binkd did not log running the hook"
if grep -E "mailpal ended with exit status|Sanitizer|runtime error" "$WORK/a/binkd.out"; then
  fail "mailpal failed in the hook"
fi
echo "netmail folder: $(ls "$A_SPOOL/netmail" | tr '\n' ' ')"
[ "$(ls "$A_SPOOL/netmail" | grep -c '\.msg$')" -eq 5 ] ||
  fail "expected three tossed messages and two copies, found: $(ls "$A_SPOOL/netmail" | tr '\n' ' ')"
# The copies are the messages with our PID, told apart by their first sender.
copy= intra=
for f in "$A_SPOOL"/netmail/*.msg; do
  grep -qa 'PID: MAILPAL' "$f" || continue
  if grep -qa 'Ian Intra' "$f"; then intra=$f; else copy=$f; fi
done
[ -n "$copy" ] && [ -n "$intra" ] || fail "not both copies found in the netmail folder"
python3 "$HERE/interop_checks.py" copy "$copy"
python3 "$HERE/interop_checks.py" intra_copy "$intra"
grep -q "Message from Ann Author forwarded to Dave Deputy" "$A_LOG/mailpal.log" ||
  fail "no log line in /var/log/binkd/mailpal.log"
[ -e "$A_SPOOL/sem/fdrescan.now" ] || fail "no FDRESCAN.NOW asking the mailer to rescan"
[ ! -e "$A_SPOOL/sem/fdnoscan.now" ] && [ ! -e "$A_SPOOL/sem/mailpal.bsy" ] ||
  fail "mailpal left its semaphores behind"
python3 "$HERE/interop_checks.py" packet "$pkt" "$copy" "$intra"

step "a second mailpal run after the tosser's scan leaves its own copy alone"
# A run outside debug mode renews the timestamp to the moment its scan began, so the next run
# examines only what changed since: here the copies, which the tosser's scan marked as sent,
# and not the three tossed messages. The configuration is found through MAILPAL, a DOS folder
# on drive C:, which stands for /var/spool/ftn.
python3 -c 'import os, sys; t = min(os.stat(f).st_mtime_ns for f in sys.argv[1:3]) - 1; os.utime(sys.argv[3], ns=(t, t))' \
  "$copy" "$intra" "$A_SPOOL/netmail/mailpal.tim"
"${as_binkd_service[@]}" env 'MAILPAL=C:\' MAILPAL_DRIVE_C="$SPOOL" /usr/bin/mailpal /D \
  >"$WORK/mailpal2.out" 2>&1 || { cat "$WORK/mailpal2.out"; fail "second mailpal run"; }
for f in "$copy" "$intra"; do
  n=$(basename "$f" .msg)
  grep -q "Message $n created by mailpal ignored" "$WORK/mailpal2.out" ||
    { cat "$WORK/mailpal2.out"; fail "the second run did not recognise its own copy $n"; }
done
[ "$(ls "$A_SPOOL/netmail" | grep -c '\.msg$')" -eq 5 ] || fail "the second run wrote another copy"

step "binkd carries the packet over loopback to the deputy's point"
start_server "$port_b" "$B/binkd.out" timeout 120 "$BINKD" -s "$B/binkd.cfg"
poll 2:250/20.5 "$A_LOG/binkd.log" "${as_binkd_service[@]}" \
  timeout 60 /usr/local/bin/binkd -p -P 2:250/20.5 "$SPOOL/binkd.cfg"
[ ! -e "$pkt" ] || { show_logs "$A_LOG/binkd.log"; fail "binkd did not send $pkt"; }
ls "$B/inbound"/*.pkt >/dev/null 2>&1 ||
  { show_logs "$A_LOG/binkd.log" "$B/binkd.log"; fail "no packet in the deputy's inbound"; }

step "the deputy's crashmail tosses it into the deputy's netmail folder"
timeout 60 crashmail TOSS SETTINGS "$B/crashmail.prefs" >"$B/crashmail.out" 2>&1 ||
  { show_logs "$B/crashmail.out"; fail "crashmail TOSS at the deputy's point"; }
got=$(ls "$B/netmail" | grep -c '\.msg$' || true)
[ "$got" -eq 2 ] || { show_logs "$B/crashmail.out"; ls -R "$B"; fail "not two messages tossed at the deputy's point"; }
for f in "$B"/netmail/*.msg; do python3 "$HERE/interop_checks.py" delivered "$f"; done

echo "interop passed: binkd -> crashmail toss -> mailpal -> crashmail scan -> binkd -> crashmail toss"
