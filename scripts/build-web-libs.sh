#!/usr/bin/env bash
# Builds zlib and libpng for the browser (WebAssembly, static) from Debian's
# source packages, once per build folder: FOLDER/libs holds the headers and
# libraries, FOLDER/libs/.built says they are complete.
# Usage: scripts/build-web-libs.sh FOLDER
# Needs emscripten (scripts/install-deps.sh web).
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 FOLDER" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$1"
folder=$(cd "$1" && pwd)
prefix=$folder/libs
[ -e "$prefix/.built" ] && exit 0

# Debian's emscripten finds its JavaScript parser among Debian's node modules.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
"$here/fetch-sources.sh" "$folder/sources" zlib libpng1.6

rm -rf "$prefix" "$folder/lib-build"
mkdir -p "$prefix" "$folder/lib-build"
log=$folder/lib-build/log
jobs=$(nproc)
# Each library is built in a copy of its sources, so the fetched ones stay
# clean. A configure script runs its test programs under node, which must load
# their .wasm from the disk rather than through its own fetch.
build() {
  local name=$1
  shift
  cp -a "$folder/sources/$name/." "$folder/lib-build/$name"
  if ! (cd "$folder/lib-build/$name" && "$@") >>"$log" 2>&1; then
    tail -n 30 "$log" >&2
    echo "building $name for the browser failed (the whole log: $log)" >&2
    exit 1
  fi
}
build zlib sh -c "NODE_OPTIONS=--no-experimental-fetch emconfigure ./configure --static --prefix='$prefix' &&
                  emmake make -j$jobs libz.a && emmake make install"
# libpng's optimisations for the build machine's processor do not apply to WebAssembly.
build libpng1.6 sh -c "NODE_OPTIONS=--no-experimental-fetch emconfigure ./configure --disable-shared --enable-static \
                         --disable-hardware-optimizations --prefix='$prefix' \
                         CPPFLAGS='-I$prefix/include' LDFLAGS='-L$prefix/lib' &&
                       emmake make -j$jobs libpng16.la &&
                       emmake make install-libLTLIBRARIES install-pkgincludeHEADERS install-nodist_pkgincludeHEADERS \
                         install-header-links install-library-links"
rm -rf "$folder/lib-build"
touch "$prefix/.built"
echo "built zlib and libpng for the browser in $prefix"
