#!/usr/bin/env bash
# The examples for Debian's FidoNet layout work as they are shipped, on a node held to what
# binkd.service allows (user ftn, the system read-only but for /var/spool/ftn and
# /var/log/binkd; see ftn_node), with mailpal where the Debian package puts it:
#  - the active line of examples/crontab, run as cron runs it for ftn (runuser, cron's bare
#    environment, in ftn's home), forwards new netmail and logs to /var/log/binkd;
#  - examples/mailpal.service and mailpal.timer pass systemd-analyze verify, and the service's
#    command, run as its User with its Environment and WorkingDirectory and only its
#    ReadWritePaths writable, forwards as well;
#  - examples/logrotate passes logrotate -d and a forced rotation of /var/log/binkd/mailpal.log.
# Nothing is enabled or started; logrotate's state lies in the test's folder.
#
#   examples_test.sh MAILPAL_BINARY TOOLS_FOLDER
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
. "$HERE/common.sh"

MAILPAL=${1:?usage: $0 MAILPAL_BINARY TOOLS_FOLDER}
TOOLS=${2:?usage: $0 MAILPAL_BINARY TOOLS_FOLDER}
[ -x "$MAILPAL" ] || fail "no mailpal binary at $MAILPAL"
command -v python3 >/dev/null || skip "needs python3"
need_ftn_node
EX=$ROOT/examples
trap cleanup_work EXIT
make_work examples
SPOOL=$WORK/spool LOG=$WORK/log
mkdir -p "$SPOOL"/{netmail,sem}
mkdir -p "$WORK/usr-bin"
cp "$MAILPAL" "$WORK/usr-bin/"
python3 "$HERE/ftn.py" config "$SPOOL/mailpal.cfg" --netmail '/VAR/SPOOL/FTN/NETMAIL' \
  --log '/VAR/LOG/BINKD/MAILPAL.LOG' --semaphore '/VAR/SPOOL/FTN/SEM' \
  --deputy-name "Dave Deputy" --deputy-address 2:250/20.5 --include "Sam Sysop"
ftn_node "$WORK" "$SPOOL" "$LOG" "$WORK/local-bin" "$WORK/usr-bin"

# A netmail for the sysop, as the tosser stores it (owned by ftn), in a folder of its own whose
# last run was an hour ago; the log starts anew.
new_netmail() { # number subject
  rm -f "$SPOOL"/netmail/*.msg "$LOG/mailpal.log"
  touch -d '-1 hour' "$SPOOL/netmail/mailpal.tim"
  python3 "$HERE/ftn.py" msg "$SPOOL/netmail/$1.msg" --from 2:250/1 --to 2:250/10 \
    --from-name "Ann Author" --to-name "Sam Sysop" --subject "$2" --text $'Hello\n'
  chown "$FTN_UID:$FTN_GID" "$SPOOL/netmail/$1.msg" "$SPOOL/netmail/mailpal.tim"
}
# The run forwarded the message: its line in the log and one copy for the deputy.
forwarded() { # what
  grep -q "Message from Ann Author forwarded to Dave Deputy" "$LOG/mailpal.log" ||
    { cat "$LOG/mailpal.log" 2>/dev/null; fail "$1: no log line in /var/log/binkd/mailpal.log"; }
  local copies
  copies=$(grep -l "Dave Deputy" "$SPOOL"/netmail/*.msg | wc -l)
  [ "$copies" -eq 1 ] || fail "$1: $copies copies for the deputy, not 1"
  [ "$(stat -c %U "$LOG/mailpal.log")" = ftn ] || [ "$(stat -c %u "$LOG/mailpal.log")" = "$FTN_UID" ] ||
    fail "$1: the log does not belong to ftn"
}

step "crontab: the one active line runs as cron runs it for ftn"
mapfile -t lines < <(grep -Ev '^[[:space:]]*(#|$)' "$EX/crontab")
[ ${#lines[@]} -eq 1 ] || fail "examples/crontab has ${#lines[@]} active lines, not 1"
read -r m h dom mon dow command <<<"${lines[0]}"
[ "$m $h $dom $mon $dow" = "*/5 * * * *" ] || fail "crontab schedule: $m $h $dom $mon $dow"
echo "command: $command"
grep -q '^/usr/bin/mailpal ' <<<"$command" || fail "the crontab does not run the package's mailpal"
new_netmail 1 "by cron"
# cron runs a line with /bin/sh -c in the user's home, with HOME, LOGNAME, SHELL and PATH only.
"${AS_RUNUSER[@]}" env -i HOME=/var/spool/ftn LOGNAME=ftn SHELL=/bin/sh PATH=/usr/bin:/bin \
  /bin/sh -c "cd /var/spool/ftn && $command" >"$WORK/cron.out" 2>&1 ||
  { rc=$?; cat "$WORK/cron.out"; fail "the crontab's command ended with $rc"; }
[ ! -s "$WORK/cron.out" ] || { cat "$WORK/cron.out"; fail "with /Q the crontab's run wrote output, which cron mails"; }
forwarded "crontab"

step "mailpal.service and mailpal.timer pass systemd-analyze verify"
unit_value() { # file key: the values of the key's active lines, one a line
  sed -n "s/^$2=//p" "$1"
}
if command -v systemd-analyze >/dev/null; then
  mkdir -p "$WORK/units"
  cp "$EX/mailpal.service" "$EX/mailpal.timer" "$WORK/units/"
  "${AS_ROOT[@]}" systemd-analyze verify --man=no /mnt/units/mailpal.service \
    /mnt/units/mailpal.timer >"$WORK/verify.out" 2>&1 ||
    { cat "$WORK/verify.out"; fail "systemd-analyze rejects the example service or timer"; }
  [ ! -s "$WORK/verify.out" ] || { cat "$WORK/verify.out"; fail "systemd-analyze warns"; }
  systemd-analyze calendar "$(unit_value "$EX/mailpal.timer" OnCalendar)" >/dev/null ||
    fail "the timer's OnCalendar is not a calendar event"
else
  echo "systemd-analyze not installed: the units are not verified"
fi
[ "$(unit_value "$EX/mailpal.timer" Unit)" = mailpal.service ] || fail "the timer starts another unit"

step "mailpal.service's command runs as its User, where ProtectSystem=strict lets it write"
svc=$EX/mailpal.service
[ "$(unit_value "$svc" User)" = ftn ] && [ "$(unit_value "$svc" Group)" = ftn ] ||
  fail "the service does not run as ftn:ftn"
[ "$(unit_value "$svc" ProtectSystem)" = strict ] || fail "the service is not ProtectSystem=strict"
[ "$(unit_value "$svc" ProtectHome)" = yes ] || fail "the service does not hide /home"
# The namespace lets write exactly what the unit's ReadWritePaths name.
[ "$(unit_value "$svc" ReadWritePaths | tr '\n' ' ')" = "/var/spool/ftn /var/log/binkd " ] ||
  fail "the service's ReadWritePaths: $(unit_value "$svc" ReadWritePaths)"
mapfile -t env_words < <(unit_value "$svc" Environment)
workdir=$(unit_value "$svc" WorkingDirectory)
exec_start=$(unit_value "$svc" ExecStart)
[ "$(wc -l <<<"$exec_start")" -eq 1 ] || fail "the service has more than one ExecStart"
new_netmail 2 "by the timer"
# shellcheck disable=SC2086
"${AS_SERVICE[@]}" ${env_words[@]+"${env_words[@]}"} /bin/sh -c "cd '$workdir' && exec $exec_start" \
  >"$WORK/service.out" 2>&1 ||
  { rc=$?; cat "$WORK/service.out"; fail "the service's command ended with $rc"; }
forwarded "mailpal.service"

step "logrotate -d on the shipped file, then a forced rotation"
logrotate_binary "$TOOLS"
# The namespace lays a fresh /tmp over the real one: a logrotate unpacked into a build folder
# under /tmp is reached through the test's folder, which the namespace shows as /mnt.
case "$LOGROTATE" in
  /usr/* | /bin/* | /sbin/*) ;;
  *) cp "$LOGROTATE" "$WORK/logrotate" && LOGROTATE=/mnt/logrotate ;;
esac
cp "$EX/logrotate" "$WORK/logrotate.conf"
chmod 644 "$WORK/logrotate.conf"
"${AS_ROOT[@]}" "$LOGROTATE" -d -s /mnt/logrotate.state /mnt/logrotate.conf \
  >"$WORK/lr-d.out" 2>&1 || { cat "$WORK/lr-d.out"; fail "logrotate -d failed"; }
if grep -Ei 'error|unknown|skipping|ignoring' "$WORK/lr-d.out"; then
  fail "logrotate -d complains about the shipped file"
fi
grep -q "/var/log/binkd/mailpal.log" "$WORK/lr-d.out" ||
  { cat "$WORK/lr-d.out"; fail "logrotate -d does not consider /var/log/binkd/mailpal.log"; }
"${AS_ROOT[@]}" "$LOGROTATE" -f -s /mnt/logrotate.state /mnt/logrotate.conf \
  >"$WORK/lr-f.out" 2>&1 || { cat "$WORK/lr-f.out"; fail "logrotate -f failed"; }
[ -f "$LOG/mailpal.log.1" ] || { ls -l "$LOG"; fail "mailpal.log was not rotated"; }
[ "$(stat -c '%a %u %G' "$LOG/mailpal.log")" = "640 $FTN_UID adm" ] ||
  fail "the new log is $(stat -c '%a %U %G' "$LOG/mailpal.log"), not 640 ftn adm"
echo "ok: the crontab, the systemd units and logrotate's file work as shipped"
