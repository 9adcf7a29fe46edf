#!/usr/bin/env bash
# Builds zlib and libpng for the browser (WebAssembly, static) from Debian's
# source packages, once per build folder until their sources, the compiler or
# the way they are built change: FOLDER/libs holds the headers and libraries,
# FOLDER/libs/.built says what they were built from (scripts/release-common.sh).
# Usage: scripts/build-web-libs.sh FOLDER
# Needs emscripten (scripts/install-deps.sh web).
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 FOLDER" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/release-common.sh
source "$here/release-common.sh"
mkdir -p "$1"
folder=$(cd "$1" && pwd)
prefix=$folder/libs

# Debian's emscripten finds its JavaScript parser among Debian's node modules.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
"$here/fetch-sources.sh" "$folder/sources" zlib libpng1.6
# How each library is built, in a copy of its sources. A configure script runs
# its test programs under node, which must load their .wasm from the disk
# rather than through its own fetch.
zlib_steps="NODE_OPTIONS=--no-experimental-fetch emconfigure ./configure --static --prefix='$prefix' &&
            emmake make -j\$(nproc) libz.a && emmake make install"
# libpng's optimisations for the build machine's processor do not apply to WebAssembly.
libpng_steps="NODE_OPTIONS=--no-experimental-fetch emconfigure ./configure --disable-shared --enable-static \
                --disable-hardware-optimizations --prefix='$prefix' \
                CPPFLAGS='-I$prefix/include' LDFLAGS='-L$prefix/lib' &&
              emmake make -j\$(nproc) libpng16.la &&
              emmake make install-libLTLIBRARIES install-pkgincludeHEADERS install-nodist_pkgincludeHEADERS \
                install-header-links install-library-links"
recipe="$(source_versions "$folder/sources" zlib libpng1.6) | $(compiler_version emcc) | $zlib_steps | $libpng_steps"
recipe=$(echo "$recipe" | tr -s ' \n' ' ')
built_from "$prefix/.built" "$recipe" && exit 0

rm -rf "$prefix" "$folder/lib-build"
mkdir -p "$prefix" "$folder/lib-build"
log=$folder/lib-build/log
# Each library is built in a copy of its sources, so the fetched ones stay clean.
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
build zlib sh -c "$zlib_steps"
build libpng1.6 sh -c "$libpng_steps"
rm -rf "$folder/lib-build"
mark_built "$prefix/.built" "$recipe"
echo "built zlib and libpng for the browser in $prefix"
