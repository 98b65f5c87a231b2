#!/bin/sh
# Removes what `make install` put in place, as CMake's install manifest lists it (one path a
# line, below DESTDIR, which is taken from the environment as the install took it), and then
# the folders of Mail-Pal's own that it leaves empty; the shared folders (bin, man1, ...) stay.
# Usage: [DESTDIR=...] uninstall.sh MANIFEST
set -eu
manifest=${1:?usage: $0 MANIFEST}
[ -f "$manifest" ] || { echo "no $manifest: nothing was installed from this build" >&2; exit 1; }
root=${DESTDIR:-}
while IFS= read -r f || [ -n "$f" ]; do
  [ -n "$f" ] || continue
  f=$root$f
  if [ -e "$f" ] || [ -L "$f" ]; then
    rm -f -- "$f"
    echo "removed $f"
  fi
done <"$manifest"
# Deepest first, so that a folder's emptied subfolders go before it.
while IFS= read -r f || [ -n "$f" ]; do
  d=$(dirname -- "$root$f")
  while case "$d" in */mailpal|*/mailpal/*) true ;; *) false ;; esac; do
    echo "$d"
    d=$(dirname -- "$d")
  done
done <"$manifest" | sort -ru | while IFS= read -r d; do
  rmdir -- "$d" 2>/dev/null || true
done
