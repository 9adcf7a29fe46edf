#!/usr/bin/env bash
# Makes the Windows download, PACKAGES_DIR/pigmentburgh-VERSION-windows-x64.zip:
# pigmentburgh.exe (cross-built, linked statically against zlib, libpng and SDL2
# built from Debian's sources), README.txt for players and the licence texts of
# the game and of every library in it. The same sources give the same zip,
# byte for byte.
# Usage: scripts/package-windows.sh PACKAGES_DIR (./package.sh windows runs it)
# With PIGMENT_WINDOWS_TESTS=1 the build folder also gets the unit tests, to be
# run under Wine (tests/windows/run.sh).
# Builds in build-windows/: the libraries once in build-windows/third_party, the
# game in build-windows/game.
set -euo pipefail
# shellcheck source=scripts/release-common.sh
source "$(dirname "$0")/release-common.sh"
begin_package windows "$@"
cd "$ROOT"
root=$ROOT
build=$root/build-windows
tests=${PIGMENT_WINDOWS_TESTS:-0}

libs_options=()
[ "$tests" = 1 ] && libs_options+=(--tests)
scripts/build-windows-libs.sh "$build" "${libs_options[@]}"

game=$build/game
configure=(-S . -B "$game" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake"
           -DCMAKE_FIND_ROOT_PATH="$build/third_party" -DCMAKE_PREFIX_PATH="$build/third_party"
           -DCMAKE_BUILD_TYPE=Release -DPIGMENT_WERROR=ON -DPIGMENT_BENCH=OFF)
if [ "$tests" = 1 ]; then
  configure+=(-DPIGMENT_TESTS=ON -DCMAKE_CROSSCOMPILING_EMULATOR="$root/tests/windows/wine.sh")
elif [ ! -e "$game/CMakeCache.txt" ]; then
  configure+=(-DPIGMENT_TESTS=OFF)
fi
echo "building the Windows game"
cmake "${configure[@]}" >/dev/null
targets=(pigmentburgh)
[ "$tests" = 1 ] && targets=(all)
cmake --build "$game" -j "$(nproc)" --target "${targets[@]}"

version=$(project_version "$game")
name=pigmentburgh-$version-windows-x64

# The zip's contents, laid out as the player will find them.
stage=$build/stage
rm -rf "$stage"
mkdir -p "$stage/licences"
cp "$game/pigmentburgh.exe" "$stage/pigmentburgh.exe"
# Text files as Windows' own editors expect them: CRLF line ends.
crlf() { sed 's/\r$//; s/$/\r/' "$1" >"$2"; }
sources=$build/sources
scripts/make-readme.sh windows "$build/README.txt" "VERSION=$version" \
  "SDL_VERSION=$(upstream_version "$sources/libsdl2")" "PNG_VERSION=$(upstream_version "$sources/libpng1.6")" \
  "ZLIB_VERSION=$(upstream_version "$sources/zlib")"
crlf "$build/README.txt" "$stage/README.txt"
crlf LICENSE "$stage/LICENSE.txt"
crlf "$sources/libsdl2/LICENSE.txt" "$stage/licences/SDL2.txt"
crlf "$sources/libpng1.6/LICENSE" "$stage/licences/libpng.txt"
crlf "$sources/zlib/LICENSE" "$stage/licences/zlib.txt"

# Reproducible: every entry stamped with the release's time, with fixed
# permissions, in sorted order.
settle_tree "$stage"
zip_file=$out/$name.zip
zip_tree "$stage" "$zip_file"
echo "wrote $zip_file ($(stat -c %s "$zip_file") bytes; pigmentburgh.exe $(stat -c %s "$stage/pigmentburgh.exe") bytes)"
