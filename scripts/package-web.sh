#!/usr/bin/env bash
# Makes the game for web browsers: PACKAGES_DIR/pigmentburgh-VERSION-web.zip,
# the page (index.html with its scripts page.js and controls.js), pigmentburgh.js
# and pigmentburgh.wasm, which unzipped on any static web host are the whole
# game; what makes it an app (the rest of dist/web/: its manifest and icons, and
# its service worker, stamped with the release by scripts/web-release.py); and
# README.txt for players and hosts, the game's LICENSE and, in licences/, those
# of the libraries in it. Built with Debian's emscripten in build-web/, where
# zlib and libpng are built once (scripts/build-web-libs.sh).
# Usage: scripts/package-web.sh PACKAGES_DIR
set -euo pipefail
# shellcheck source=scripts/release-common.sh
source "$(dirname "$0")/release-common.sh"
begin_package web "$@"
cd "$ROOT"

# Debian's emscripten finds its JavaScript parser among Debian's node modules;
# its system libraries come prebuilt with it.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
build="$ROOT/build-web"
scripts/build-web-libs.sh "$build"
libs=$build/libs
emcmake cmake -S . -B "$build/game" -DCMAKE_BUILD_TYPE=Release -DPIGMENT_WERROR=ON -DPIGMENT_TESTS=OFF \
  -DPIGMENT_BENCH=OFF -DCMAKE_PREFIX_PATH="$libs" -DCMAKE_FIND_ROOT_PATH="$libs" >/dev/null
cmake --build "$build/game" -j "$(nproc)"
version=$(project_version "$build/game")

# The files as they are served, with the release's time stamp.
stage=$build/stage
sources=$build/sources
rm -rf "$stage"
mkdir -p "$stage/licences"
# What is served: everything in dist/web/ but the parts of the players' README, and the game.
find dist/web -maxdepth 1 -type f ! -name readme-parts.txt -exec cp {} "$stage/" \;
cp "$build/game/pigmentburgh.js" "$build/game/pigmentburgh.wasm" "$stage/"
scripts/make-readme.sh web "$stage/README.txt" "VERSION=$version" \
  "PNG_VERSION=$(upstream_version "$sources/libpng1.6")" "ZLIB_VERSION=$(upstream_version "$sources/zlib")"
cp LICENSE "$stage/LICENSE"
cp "$sources/libpng1.6/LICENSE" "$stage/licences/libpng.txt"
cp "$sources/zlib/LICENSE" "$stage/licences/zlib.txt"
python3 scripts/web-release.py "$stage" "$version" >/dev/null
settle_tree "$stage"
zip=$out/pigmentburgh-$version-web.zip
zip_tree "$stage" "$zip"
echo "wrote $zip"
