# Shared by the shell tests of this folder: skip and fail helpers and a scratch folder that is
# removed on every way out (set MAILPAL_KEEP_WORK=1 to keep it for a look).
SKIP=77

skip() {
  echo "SKIPPED: $*"
  exit "$SKIP"
}

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# Prints a step, so a failing run shows how far it came.
step() {
  echo "--- $*"
}

make_work() {
  WORK=$(mktemp -d "${TMPDIR:-/tmp}/mailpal-$1.XXXXXX")
}

cleanup_work() {
  if [ -n "${WORK:-}" ] && [ -d "$WORK" ]; then
    if [ "${MAILPAL_KEEP_WORK:-0}" = 1 ]; then
      echo "kept $WORK"
    else
      rm -rf "$WORK"
    fi
  fi
}

# Installs the Debian packages that a test needs when they are missing and we may (root with
# apt-get); otherwise skips the test with a clear message.
need_packages() {
  local missing=()
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null; then
    skip "needs the Debian packages ${missing[*]} (install them, or run the tests as root)"
  fi
  echo "installing ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" \
    >/dev/null 2>&1 ||
    { apt-get update -qq >/dev/null 2>&1 &&
      DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
        "${missing[@]}" >/dev/null 2>&1; } ||
    skip "could not install ${missing[*]} with apt-get"
}

# Sets BINKD to the path of a binkd binary. An installed binkd is used as it is. Otherwise the
# Debian package is only fetched and unpacked into the folder given, never installed: installing
# it would add the user ftn and enable and start binkd.service with a placeholder node, and a
# test leaves the machine's services as they were. The libraries binkd links are installed as
# the packages they are. Skips the test where no binkd can be had.
binkd_binary() { # tools-folder
  local tools=$1 deb deps
  for BINKD in "$(command -v binkd || true)" /usr/sbin/binkd; do
    [ -f "$BINKD" ] && [ -x "$BINKD" ] && return 0
  done
  if [ ! -x "$tools/binkd/usr/sbin/binkd" ]; then
    command -v apt-get >/dev/null && command -v dpkg-deb >/dev/null ||
      skip "needs binkd, or apt-get and dpkg-deb to fetch it"
    rm -rf "$tools/binkd" "$tools/binkd-deb"
    mkdir -p "$tools/binkd-deb"
    (cd "$tools/binkd-deb" && { apt-get download binkd >/dev/null 2>&1 ||
      { [ "$(id -u)" -eq 0 ] && apt-get update -qq >/dev/null 2>&1 &&
        apt-get download binkd >/dev/null 2>&1; }; }) ||
      skip "could not fetch the binkd package with apt-get download"
    deb=$(ls "$tools"/binkd-deb/binkd_*.deb)
    deps=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/^ *//; s/[ (:].*//' |
           grep -E '^(lib|zlib)' | tr '\n' ' ')
    # shellcheck disable=SC2086
    need_packages $deps
    dpkg-deb -x "$deb" "$tools/binkd"
    rm -rf "$tools/binkd-deb"
  fi
  BINKD=$tools/binkd/usr/sbin/binkd
}

# Renders a manual page (plain or gzipped) at a width, its text on standard output and groff's
# warnings on standard error: with man(1) where man-db is installed, else with groff itself
# (package groff-base, which unlike man-db brings no timer of its own).
render_man() { # file width
  if command -v man >/dev/null; then
    MANWIDTH=$2 LC_ALL=C.UTF-8 man --warnings -l "$1"
  else
    command -v groff >/dev/null || skip "needs man (man-db) or groff (groff-base)"
    case "$1" in *.gz) zcat "$1" ;; *) cat "$1" ;; esac |
      LC_ALL=C.UTF-8 groff -mandoc -Tutf8 -wmac -P-cbou -rLL="$2"n -rLT="$2"n
  fi
}
