#!/usr/bin/env bash
# Installs what the build (and, with "test", the tests; with "windows", the Windows cross-build;
# with "windows-test", that and wine; with "arm64" or "armhf", that cross-build) need on a
# Debian machine, if it is missing.
# Usage: install-deps.sh [build|test|windows|windows-test|arm64|armhf]
set -euo pipefail
tier=${1:-build}
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
missing() { for p in "$@"; do have_pkg "$p" || echo "$p"; done; }

build_pkgs=(cmake make g++ libgtest-dev libgmock-dev libncurses-dev)
# Only the tests use these: the terminal, fuzz, interoperability and packaging tests skip
# themselves with a message where a tool is missing. None of them brings a service or timer:
# binkd's package would enable and start a mailer daemon, so the interoperability test only
# unpacks it into the build folder; the manual pages are checked with groff where man-db
# (which brings a daily timer) is not installed.
test_pkgs=(tmux clang libclang-rt-14-dev crashmail ansilove dpkg-dev python3 groff-base)

# The Windows programs: mingw-w64 with posix threads (std::thread and friends need them).
# With "windows-test", wine runs them (wine64 for the 64-bit programs).
# groff-base renders the manual pages as text for the zip.
windows_pkgs=(cmake make g++-mingw-w64-x86-64-posix groff-base)
case $tier in
  windows) build_pkgs=("${windows_pkgs[@]}") ;;
  windows-test) build_pkgs=("${windows_pkgs[@]}" wine wine64) ;;
esac
# The ARM programs and their tests under qemu-user, the emulator named per test (so not
# qemu-user-binfmt: nothing is registered with the kernel); GoogleTest's sources for their
# unit tests; dpkg-dev for the package's dependencies.
cross_pkgs=(cmake make qemu-user libgtest-dev libgmock-dev dpkg-dev)
case $tier in
  arm64) build_pkgs=(g++-aarch64-linux-gnu "${cross_pkgs[@]}") ;;
  armhf) build_pkgs=(g++-arm-linux-gnueabihf "${cross_pkgs[@]}") ;;
esac

mapfile -t need_build < <(missing "${build_pkgs[@]}")
need_test=()
[ "$tier" = test ] && mapfile -t need_test < <(missing "${test_pkgs[@]}")
need=("${need_build[@]}" "${need_test[@]}")
[ ${#need[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  if [ ${#need_build[@]} -gt 0 ]; then
    echo "missing packages to build: ${need_build[*]} (run as root, or: sudo apt-get install ${need_build[*]})" >&2
    exit 1
  fi
  echo "note: packages some tests need are missing: ${need_test[*]}; those tests will be skipped" >&2
  exit 0
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
# Recommended packages are not wanted: they would bring more than the build and tests use
# (wine's are hundreds of megabytes of desktop libraries the tests never load; gnupg, which
# dpkg-dev recommends, brings agents started for every user).
apt-get install -y -qq --no-install-recommends "${need[@]}"
