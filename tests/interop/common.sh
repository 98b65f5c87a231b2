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
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null 2>&1 ||
    { apt-get update -qq >/dev/null 2>&1 &&
      DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null 2>&1; } ||
    skip "could not install ${missing[*]} with apt-get"
}
