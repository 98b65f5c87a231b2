#!/usr/bin/env bash
# Runs the forwarder on the bundled sample: copies sample/ into a scratch folder under /tmp,
# maps the configuration's drive F: onto it, dates the messages so that most of them are new
# since the previous run, runs mailpal twice and shows what it did.
# Usage: scripts/demo.sh [build-folder]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build}"
case "$build" in /*) ;; *) build="$here/$build" ;; esac
bin="$build/mailpal"
[ -x "$bin" ] || { echo "demo: $bin not built (make build)" >&2; exit 1; }

scratch="$(mktemp -d /tmp/mailpal-demo.XXXXXX)"
mkdir -p "$scratch/fido/netmail" "$scratch/fido/sema" "$scratch/fido/log"
cp "$here/sample/MAILPAL.CFG" "$scratch/"
cp "$here"/sample/netmail/* "$scratch/fido/netmail/"

# The previous run was an hour ago; 1.msg arrived before it, the others since.
net="$scratch/fido/netmail"
touch -d '1 hour ago' "$net/mailpal.tim"
touch -d '2 hours ago' "$net/1.msg"
for f in "$net"/*; do
  case "$(basename "$f")" in 1.msg|mailpal.tim) ;; *) touch -d '10 minutes ago' "$f" ;; esac
done

export MAILPAL_DRIVE_F="$scratch" TASK=1
section() { printf '\n\033[1m=== %s ===\033[0m\n' "$1"; }

listing() { ls -l --time-style=+%H:%M:%S "$net" | tail -n +2; }
# hexdump comes with an optional Debian package; od (coreutils) is always there.
dump() { if command -v hexdump >/dev/null; then hexdump -C; else od -A x -t x1z -v; fi; }
before_listing="$(listing)"
before="$(cd "$net" && ls)"

run() {
  section "mailpal $*"
  set +e
  (cd "$scratch" && $launch "$bin" "$@")
  code=$?
  set -e
  printf '\n(exit code %d)\n' "$code"
}

# The banner clears the terminal, as on the PC's text screen: run first, explain afterwards.
launch=env
run
section "The sample in $scratch (drive F:)"
echo "MAILPAL.CFG: netmail F:\\FIDO\\NETMAIL, log F:\\FIDO\\LOG\\MAIL\$TASK\$.LOG (TASK=$TASK),"
echo "semaphores F:\\FIDO\\SEMA, watching KAI PETERSEN and SYSOP, rejecting AREAFIX and FILEFIX,"
echo "deputy Jane Doe at 2:240/5000.7@fidonet, active every day 00:00-24:00."
echo "The previous run (mailpal.tim) was an hour ago; 1.msg is older, the rest arrived since."
section "Netmail folder before the run"
echo "$before_listing"
section "Netmail folder after the run"
listing
for f in $(cd "$net" && ls); do
  if ! grep -qx "$f" <<<"$before"; then
    section "New copy $f: the 190-byte header"
    head -c 190 "$net/$f" | dump
    section "New copy $f: the text"
    tail -c +191 "$net/$f" | dump
  fi
done
section "Log file"
cat "$scratch"/fido/log/*
section "Semaphore folder"
ls -l "$scratch/fido/sema"

# Without a terminal, as from cron, there is no banner, so the screen above stays.
launch="$(command -v setsid >/dev/null && echo "setsid -w" || echo env)"
run
section "Second run: nothing new, nothing forwarded twice"
ls "$net"
echo
echo "The scratch folder stays for a look: $scratch"
