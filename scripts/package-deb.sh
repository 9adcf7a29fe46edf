#!/usr/bin/env bash
# Makes the Debian package: PACKAGES_DIR/pigmentburgh_VERSION_ARCH.deb.
# The game is built in build-deb/ with Debian's build flags and installed as a
# packager would (prefix /usr, the game in /usr/games, staged with DESTDIR); the package holds exactly
# that install, stripped, with the manual page compressed, plus what Debian
# asks of every package: /usr/share/doc/pigmentburgh/copyright (from LICENSE)
# and changelog.gz (from CHANGELOG.md). Depends is what dpkg-shlibdeps finds
# the game linked against.
# Usage: scripts/package-deb.sh PACKAGES_DIR
set -euo pipefail
# shellcheck source=scripts/release-common.sh
source "$(dirname "$0")/release-common.sh"
begin_package deb "$@"

package=pigmentburgh
maintainer="The PIGMENTBURGH developers <developers@pigmentburgh.org>"
build=$ROOT/build-deb
# Staged where Debian's tools look for a package's files.
stage=$build/package/debian/$package
doc=$stage/usr/share/doc/$package
mkdir -p "$build"

# ---- the game, built and installed as a packager would -------------------------

# Debian's flags, every hardening feature on; they map the checkout's path to
# "." in what is compiled, as they are asked from its root.
flags() { (cd "$ROOT" && DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"); }
echo "deb: building the game"
# Debian keeps games in /usr/games, which is on every player's PATH.
cmake -S "$ROOT" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_BINDIR=games \
  -DPIGMENT_TESTS=OFF -DPIGMENT_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS) -Wl,--as-needed" >"$build/build.log"
cmake --build "$build" -j "$(nproc)" >>"$build/build.log"
version=$(project_version "$build")
arch=$(dpkg --print-architecture)

rm -rf "$build/package"
DESTDIR=$stage cmake --install "$build" >>"$build/build.log"
# As Debian's own packages are stripped: no symbols, no build notes.
strip --remove-section=.comment --remove-section=.note --strip-unneeded "$stage/usr/games/$package"
gzip -9n "$stage/usr/share/man/man6/$package.6"

# ---- what Debian asks of every package ------------------------------------------

mkdir -p "$doc"
# The copyright file in Debian's machine-readable form, the licence text its
# body: one space in front of each line, " ." for an empty one.
{
  echo "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
  echo "Upstream-Name: PIGMENTBURGH"
  echo "Upstream-Contact: $maintainer"
  echo
  echo "Files: *"
  echo "Copyright: $(sed -n 's/^Copyright (c) //p' "$ROOT/LICENSE")"
  echo "License: Expat"
  sed -e '1,/^Copyright (c)/d' "$ROOT/LICENSE" | sed -e '/./,$!d' -e 's/^$/./' -e 's/^/ /'
} >"$doc/copyright"

# The changelog in Debian's format, from the release list the build read out
# of CHANGELOG.md: a paragraph is an entry, the list items below it its points.
# wrap FIRST REST TEXT: TEXT folded to 80 columns, the first line led by FIRST.
wrap() {
  local first=$1 rest=$2 line lead
  lead=$first
  while IFS= read -r line; do
    printf '%s%s\n' "$lead" "${line% }"
    lead=$rest
  done < <(fold -s -w $((80 - ${#first})) <<<"$3")
}
{
  entries=0
  while IFS=' ' read -r kind text; do
    case "$kind" in
      release)
        read -r number date <<<"$text"
        if [ "$entries" -gt 0 ]; then echo; echo " -- $maintainer  $stamp"; echo; fi
        echo "$package ($number) unstable; urgency=medium"
        echo
        stamp=$(date -u -R -d "$date")
        entries=$((entries + 1))
        paragraph=false ;;
      p) wrap "  * " "    " "$text"; paragraph=true ;;
      li) if $paragraph; then wrap "    - " "      " "$text"; else wrap "  * " "    " "$text"; fi ;;
    esac
  done <"$build/dist/releases.txt"
  echo
  echo " -- $maintainer  $stamp"
} | gzip -9n >"$doc/changelog.gz"

# ---- the control files and the package ------------------------------------------

# dpkg-shlibdeps knows the package's files by the DEBIAN folder beside them.
mkdir -p "$stage/DEBIAN"
printf 'Source: %s\n\nPackage: %s\nArchitecture: any\n' "$package" "$package" >"$build/package/debian/control"
depends=$(cd "$build/package" && dpkg-shlibdeps -O "debian/$package/usr/games/$package" | sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { echo "deb: dpkg-shlibdeps found no libraries the game needs" >&2; exit 1; }

cat >"$stage/DEBIAN/control" <<CONTROL
Package: $package
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $(du -s -k --apparent-size "$stage/usr" | cut -f1)
Depends: $depends
Section: games
Priority: optional
Description: game about colour on a field of cells
 Harvest colour by hand, spend it on generators that push colour into the
 cell they face or extract it back into money, upgrade them, sell them, and
 watch a field of 60 by 30 cells fill up. The world is saved as you play and
 when you quit, and waits just as you left it while the game is closed.
CONTROL
(cd "$stage" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum >DEBIAN/md5sums)
settle_tree "$stage"

deb=$out/${package}_${version}_$arch.deb
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb.part" >/dev/null
mv "$deb.part" "$deb"
echo "deb: $deb (Depends: $depends)"
