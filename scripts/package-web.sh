#!/usr/bin/env bash
# Makes the browser download, PACKAGES_DIR/pigmentburgh-VERSION-web.zip: the
# page (index.html), pigmentburgh.js and pigmentburgh.wasm, nothing else.
# Unzipped on any static web host it is the whole game.
# Usage: scripts/package-web.sh PACKAGES_DIR
# Builds in build-web/ (the libraries once), with Debian's emscripten.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 PACKAGES_DIR" >&2; exit 2; }
mkdir -p "$1"
out=$(cd "$1" && pwd)
cd "$(dirname "$0")/.."

scripts/install-deps.sh web
version=$(sed -n 's/^project(pigmentburgh VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "no version in CMakeLists.txt" >&2; exit 1; }

# Debian's emscripten finds its JavaScript parser among Debian's node modules;
# its system libraries come prebuilt with it.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
build="build-web"
scripts/build-web-libs.sh "$build"
libs=$PWD/$build/libs
emcmake cmake -S . -B "$build/game" -DCMAKE_BUILD_TYPE=Release -DPIGMENT_WERROR=ON -DPIGMENT_TESTS=OFF \
  -DPIGMENT_BENCH=OFF -DCMAKE_PREFIX_PATH="$libs" -DCMAKE_FIND_ROOT_PATH="$libs" >/dev/null
cmake --build "$build/game" -j "$(nproc)"

zip=$out/pigmentburgh-$version-web.zip
rm -f "$zip"
(cd "$build/game" && zip -q -X -9 "$zip" index.html pigmentburgh.js pigmentburgh.wasm)
echo "wrote $zip"
