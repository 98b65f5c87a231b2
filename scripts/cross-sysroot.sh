#!/usr/bin/env bash
# Fills the run-time root of a cross build for a Debian architecture (arm64, armhf): the C and
# C++ run-time libraries and wide ncurses with its headers, unpacked from Debian's packages of
# that architecture. apt fetches them with a state,
# cache and source list of its own under the root's folder, so the machine's package setup
# (its architectures, lists and dpkg database) is left as it is. The root serves the compiler
# (ncurses) and qemu-user (-L: the loader and every library the programs load).
# Usage: cross-sysroot.sh ARCH FOLDER   (FOLDER/sysroot is made; nothing happens when it is
# complete)
set -euo pipefail
arch=${1:?usage: $0 ARCH FOLDER}
dir=$(mkdir -p "${2:?usage: $0 ARCH FOLDER}" && cd "$2" && pwd)
root=$dir/sysroot
pkgs=(libc6 libgcc-s1 libstdc++6 libncursesw6 libtinfo6 libncurses-dev)
stamp=$root/.complete
[ -f "$stamp" ] && [ "$(cat "$stamp")" = "$arch ${pkgs[*]}" ] && exit 0

apt_dir=$dir/apt
rm -rf "$apt_dir" "$root"
mkdir -p "$apt_dir/state/lists/partial" "$apt_dir/cache/archives/partial" \
         "$apt_dir/etc/preferences.d" "$apt_dir/etc/sources.list.d" "$apt_dir/debs" "$root"
: >"$apt_dir/state/status"
# The machine's own Debian release and mirror, as its sources name them; Debian's own mirror
# where they name none.
. /etc/os-release
suite=${VERSION_CODENAME:-bookworm}
source_uri() { # the first URI of the machine's sources ending in /$1
  cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources \
    2>/dev/null | grep -v '^[[:space:]]*#' | grep -oE "https?://[^ ]*/$1/?( |\$)" | head -n1 |
    tr -d ' ' || true
}
mirror=$(source_uri debian)
mirror=${mirror:-http://deb.debian.org/debian}
security=$(source_uri debian-security)
security=${security:-http://deb.debian.org/debian-security}
key=/usr/share/keyrings/debian-archive-keyring.gpg
{
  echo "deb [arch=$arch signed-by=$key] $mirror $suite main"
  echo "deb [arch=$arch signed-by=$key] $mirror $suite-updates main"
  echo "deb [arch=$arch signed-by=$key] $security $suite-security main"
} >"$apt_dir/etc/sources.list"

apt_opts=(-qq -o "Dir::State=$apt_dir/state" -o "Dir::State::status=$apt_dir/state/status"
  -o "Dir::Cache=$apt_dir/cache" -o "Dir::Etc::SourceList=$apt_dir/etc/sources.list"
  -o "Dir::Etc::SourceParts=$apt_dir/etc/sources.list.d"
  -o "Dir::Etc::Preferences=$apt_dir/etc/preferences"
  -o "Dir::Etc::PreferencesParts=$apt_dir/etc/preferences.d"
  -o APT::Architecture="$arch" -o APT::Architectures::="$arch"
  -o Debug::NoLocking=1 -o APT::Sandbox::User=root)
apt-get "${apt_opts[@]}" update
(cd "$apt_dir/debs" && apt-get "${apt_opts[@]}" download "${pkgs[@]}")
for deb in "$apt_dir"/debs/*.deb; do
  dpkg-deb -x "$deb" "$root"
done
# What each library promises (Debian's symbols and shlibs files), where dpkg-shlibdeps looks
# for a library's package when the library lies in a package tree: the root's DEBIAN folder.
mkdir -p "$root/DEBIAN" "$apt_dir/control"
: >"$root/DEBIAN/symbols"
: >"$root/DEBIAN/shlibs"
for deb in "$apt_dir"/debs/*.deb; do
  rm -rf "$apt_dir/control"
  dpkg-deb -e "$deb" "$apt_dir/control"
  for f in symbols shlibs; do
    [ ! -f "$apt_dir/control/$f" ] || cat "$apt_dir/control/$f" >>"$root/DEBIAN/$f"
  done
done
# Links that name absolute paths (libtinfo.so -> /lib/...) would leave the root: they point
# into it instead, so that the linker takes the shared library and not the static one.
find "$root" -type l -lname '/*' -print0 | while IFS= read -r -d '' link; do
  target=$(readlink "$link")
  ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$root$target")" "$link"
done
echo "$arch ${pkgs[*]}" >"$stamp"
