#!/usr/bin/env bash
# Fetches and unpacks the Debian source packages of the libraries the game
# links into its self-contained builds (Windows, the browser, the Linux
# tarball), with apt pointed at a private source list and state folder: the
# system's own package configuration is never changed.
# Usage: scripts/fetch-sources.sh FOLDER PACKAGE...
# Each package ends up unpacked, Debian's patches applied, in FOLDER/PACKAGE
# (a link to the versioned folder); a package already there is not fetched again.
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 FOLDER PACKAGE..." >&2; exit 2; }
folder=$1
shift
mkdir -p "$folder"
folder=$(cd "$folder" && pwd)

wanted=()
for package; do [ -e "$folder/$package/.fetched" ] || wanted+=("$package"); done
[ ${#wanted[@]} -eq 0 ] && exit 0

# The libraries come from Debian 12's sources, whatever the machine runs, so
# that every machine makes the same downloads: from the machine's own Debian
# mirror where it has one (its sources name it), else from Debian's. The
# security archive's source pool is not reachable from every mirror, so only
# the release and its updates are asked.
codename=bookworm
mirror=""
# shellcheck disable=SC1091
if [ "$(. /etc/os-release && echo "${ID:-}")" = debian ]; then
  mirror=$(awk '/^URIs:/{print $2; exit}' /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
  [ -z "$mirror" ] && mirror=$(awk '/^deb /{print $2; exit}' /etc/apt/sources.list 2>/dev/null || true)
fi
mirror=${mirror:-http://deb.debian.org/debian}

apt_dir=$folder/.apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
cat >"$apt_dir/sources.list" <<SOURCES
deb-src [signed-by=$keyring] $mirror $codename main
deb-src [signed-by=$keyring] $mirror $codename-updates main
SOURCES
apt_options=(
  -o "Dir::Etc::SourceList=$apt_dir/sources.list"
  -o "Dir::Etc::SourceParts=/dev/null"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache"
  -o "Debug::NoLocking=1"
)
log=$apt_dir/log
if ! apt-get "${apt_options[@]}" update >"$log" 2>&1; then
  tail -n 20 "$log" >&2
  echo "could not read the source package lists of $mirror" >&2
  exit 1
fi
for package in "${wanted[@]}"; do
  work=$(mktemp -d "$folder/.unpack.XXXXXX")
  if ! (cd "$work" && apt-get "${apt_options[@]}" source "$package" >>"$log" 2>&1); then
    tail -n 20 "$log" >&2
    rm -rf "$work"
    echo "could not fetch the source package $package" >&2
    exit 1
  fi
  unpacked=$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  version_folder=$folder/$(basename "$unpacked")
  rm -rf "${version_folder:?}" "${folder:?}/${package:?}"
  mv "$unpacked" "$version_folder"
  rm -rf "$work"
  ln -s "$(basename "$version_folder")" "$folder/$package"
  touch "$folder/$package/.fetched"
  echo "fetched $(basename "$version_folder")"
done
