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

# Sets the variable VAR to the path of a program from a Debian package. An installed one is
# used as it is. Otherwise the package is only fetched and unpacked into the tools folder, never
# installed, and the libraries it links are installed as the packages they are: installing
# binkd would add the user ftn and enable and start binkd.service with a placeholder node,
# logrotate would enable its daily timer, and a test leaves the machine's services as they
# were. DEPS picks the dependencies installed (an extended regular expression; the libraries
# where not given); man-db never is, for its daily timer (lintian runs without it). Skips the
# test where the program cannot be had.
unpacked_program() { # VAR package path-in-package tools-folder [DEPS]
  local var=$1 pkg=$2 path=$3 tools=$4 want=${5:-'^(lib|zlib)'} deb deps candidate
  for candidate in "$(command -v "$(basename "$path")" || true)" "$path"; do
    if [ -f "$candidate" ] && [ -x "$candidate" ]; then
      printf -v "$var" %s "$candidate"
      return 0
    fi
  done
  if [ ! -x "$tools/$pkg$path" ]; then
    command -v apt-get >/dev/null && command -v dpkg-deb >/dev/null ||
      skip "needs $pkg, or apt-get and dpkg-deb to fetch it"
    rm -rf "${tools:?}/$pkg" "$tools/$pkg-deb"
    mkdir -p "$tools/$pkg-deb"
    (cd "$tools/$pkg-deb" && { apt-get download "$pkg" >/dev/null 2>&1 ||
      { [ "$(id -u)" -eq 0 ] && apt-get update -qq >/dev/null 2>&1 &&
        apt-get download "$pkg" >/dev/null 2>&1; }; }) ||
      skip "could not fetch the $pkg package with apt-get download"
    deb=$(ls "$tools/$pkg-deb/${pkg}"_*.deb)
    deps=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/^ *//; s/[ (:].*//' |
           grep -E "$want" | grep -vx man-db | tr '\n' ' ')
    # shellcheck disable=SC2086
    need_packages $deps
    dpkg-deb -x "$deb" "$tools/$pkg"
    rm -rf "$tools/$pkg-deb"
  fi
  printf -v "$var" %s "$tools/$pkg$path"
}

# Sets BINKD to the path of a binkd binary (see unpacked_program).
binkd_binary() { # tools-folder
  unpacked_program BINKD binkd /usr/sbin/binkd "$1"
}

# Sets LOGROTATE to the path of a logrotate binary (see unpacked_program).
logrotate_binary() { # tools-folder
  unpacked_program LOGROTATE logrotate /usr/sbin/logrotate "$1"
}

# Sets LINTIAN to the path of lintian (see unpacked_program); it runs from where it lies.
lintian_program() { # tools-folder
  unpacked_program LINTIAN lintian /usr/bin/lintian "$1" .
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

# Debian's FidoNet node as binkd.service sees it, in a mount namespace of the test's own (so
# root): every mount but /proc, /sys and /dev read-only; SPOOL writable as /var/spool/ftn and
# LOG as /var/log/binkd, the only folders of /var/spool and /var/log; LOCAL_BIN as
# /usr/local/bin; the files of PACKAGE_BIN laid over /usr/bin, as a package installs them;
# /home, /root and /run/user empty and closed; /tmp and /var/tmp fresh; the test's folder WORK
# (which lies in the hidden /tmp) as /mnt. LOG belongs to ftn and the group adm, mode 0750,
# as binkd's package makes /var/log/binkd. The user ftn is the
# machine's, or one known only inside the namespace. Sets three command prefixes:
#   AS_ROOT     root inside the namespace (logrotate, systemd-analyze)
#   AS_SERVICE  ftn as a service runs: no capabilities or new privileges, a bare environment
#               (NAME=VALUE words after it are added to that environment)
#   AS_RUNUSER  ftn through runuser, as root starts a command for it
# SPOOL and LOG are given to ftn. (Arrays, not functions, so that a server started in the
# background is the command itself and ends with it.)
ftn_node() { # work spool log local-bin package-bin
  local work=$1 spool=$2 log=$3 local_bin=$4 package_bin=$5 passwd= group= uid gid
  mkdir -p "$spool" "$log" "$local_bin" "$package_bin" "$work/usr-bin.work"
  if id ftn >/dev/null 2>&1; then
    uid=$(id -u ftn) gid=$(id -g ftn)
  else
    uid=64000 gid=64000 passwd=$work/passwd group=$work/group
    { cat /etc/passwd; echo "ftn:x:64000:64000:Fidonet:/var/spool/ftn:/bin/bash"; } >"$passwd"
    { cat /etc/group; echo "ftn:x:64000:"; } >"$group"
  fi
  chown -R "$uid:$gid" "$spool"
  chown -R "$uid:adm" "$log"
  chmod 0750 "$log"
  FTN_UID=$uid FTN_GID=$gid
  # shellcheck disable=SC2016
  local setup='
    work=$1 spool=$2 log=$3 local_bin=$4 package_bin=$5 usr_bin_work=$6 passwd=$7 group=$8
    shift 8
    mount -t overlay overlay -o "lowerdir=/usr/bin,upperdir=$package_bin,workdir=$usr_bin_work" \
      /usr/bin
    findmnt -rn -o TARGET | grep -Ev "^/(proc|sys|dev|mnt)(/|$)" | while read -r m; do
      mount -o remount,bind,ro "$m" 2>/dev/null || true
    done
    mount -t tmpfs -o mode=755 tmpfs /var/spool
    mkdir /var/spool/ftn
    mount --bind "$spool" /var/spool/ftn
    mount -o remount,bind,rw /var/spool/ftn
    mount -t tmpfs -o mode=755 tmpfs /var/log
    mkdir /var/log/binkd
    mount --bind "$log" /var/log/binkd
    mount -o remount,bind,rw /var/log/binkd
    mount --bind "$local_bin" /usr/local/bin
    mount -o remount,bind,ro /usr/local/bin
    if [ -n "$passwd" ]; then
      mount --bind "$passwd" /etc/passwd
      mount --bind "$group" /etc/group
    fi
    for d in /home /root /run/user; do
      if [ -d "$d" ]; then mount -t tmpfs -o mode=000 tmpfs "$d"; fi
    done
    mount --bind "$work" /mnt
    mount -o remount,bind,rw /mnt
    mount -t tmpfs tmpfs /tmp
    mount -t tmpfs tmpfs /var/tmp
    exec "$@"
  '
  AS_ROOT=(unshare --mount --propagation private -- /bin/sh -euc "$setup" sh "$work"
           "$spool" "$log" "$local_bin" "$package_bin" "$work/usr-bin.work" "$passwd" "$group")
  AS_SERVICE=("${AS_ROOT[@]}" setpriv --reuid="$uid" --regid="$gid" --clear-groups
              --no-new-privs --inh-caps=-all --bounding-set=-all -- env -i
              PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
              HOME=/var/spool/ftn USER=ftn LOGNAME=ftn SHELL=/bin/bash LANG=C
              ${ASAN_OPTIONS:+"ASAN_OPTIONS=$ASAN_OPTIONS"}
              ${UBSAN_OPTIONS:+"UBSAN_OPTIONS=$UBSAN_OPTIONS"})
  AS_RUNUSER=("${AS_ROOT[@]}" runuser -u ftn --)
}

# Skips a test that needs ftn_node where it cannot be had.
need_ftn_node() {
  [ "$(id -u)" -eq 0 ] || skip "runs as the user ftn in a mount namespace, which needs root"
  local tool
  for tool in unshare setpriv findmnt runuser flock; do
    command -v "$tool" >/dev/null || skip "needs $tool (Debian package util-linux)"
  done
  unshare --mount true 2>/dev/null || skip "cannot make a mount namespace here"
}
