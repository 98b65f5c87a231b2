#!/usr/bin/env bash
# The manual pages render with man(1) (or groff alone, where man-db is not installed) without
# a single warning, and their NAME sections parse for whatis/apropos where lexgrog is there.
#
#   man_pages_test.sh MAN_FOLDER
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/common.sh"

DIR=${1:?usage: $0 MAN_FOLDER}
for page in mailpal.1 palsetup.1; do
  f="$DIR/$page"
  [ -f "$f" ] || fail "no manual page $f"
  for width in 80 60; do
    err=$(render_man "$f" "$width" 2>&1 >/dev/null) || fail "$page does not render: $err"
    [ -z "$err" ] || fail "man -l $page at width $width warns: $err"
  done
  if command -v lexgrog >/dev/null; then
    lexgrog "$f" >/dev/null || fail "lexgrog cannot parse the NAME section of $page"
  fi
  text=$(render_man "$f" 80 2>/dev/null)
  for section in NAME SYNOPSIS DESCRIPTION FILES "EXIT STATUS" EXAMPLES "SEE ALSO"; do
    grep -q "^$section" <<<"$text" || fail "$page has no $section section"
  done
  echo "ok: $page"
done
