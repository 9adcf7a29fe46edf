#!/usr/bin/env bash
# Builds the libraries the Windows game links in, as static libraries for
# x86_64-w64-mingw32, from Debian's own source packages: zlib, libpng and SDL2
# (only the parts the game uses: video, events, timers, message boxes), and,
# with --tests, GoogleTest from the machine's googletest sources, for the unit
# suite under Wine.
# Usage: scripts/build-windows-libs.sh BUILD_DIR [--tests]
# Everything lives under BUILD_DIR: the sources in sources/, the libraries in
# the prefix third_party/. Each library is built once per build folder, until
# its sources, the compiler or the flags change: a stamp in the prefix says
# what it was built from (scripts/release-common.sh).
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 BUILD_DIR [--tests]" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/release-common.sh
source "$here/release-common.sh"
mkdir -p "$1"
build=$(cd "$1" && pwd)
tests=false
[ "${2:-}" = --tests ] && tests=true

prefix=$build/third_party
work=$build/third_party-build
toolchain=$here/../cmake/mingw-w64-x86_64.cmake
triplet=x86_64-w64-mingw32
jobs=$(nproc)
# No build path inside the game: the same sources give the same bytes anywhere.
# The flags are words of their own, the build path one word whatever it holds;
# CMake hands its flags to the shell as one string, where the path is quoted.
flags=(-O2 "-ffile-prefix-map=$build=." -ffile-prefix-map=/usr/src=src)
cmake_flags="-O2 \"-ffile-prefix-map=$build=.\" -ffile-prefix-map=/usr/src=src"
mkdir -p "$prefix/lib" "$prefix/include" "$work"

"$here/fetch-sources.sh" "$build/sources" zlib libpng1.6 libsdl2
compiler="$(compiler_version "$triplet-gcc-posix") | ${flags[*]}"
declare -A recipes=(
  [zlib]="$(source_versions "$build/sources" zlib) | $compiler"
  [libpng]="$(source_versions "$build/sources" zlib libpng1.6) | $compiler"
  [sdl2]="$(source_versions "$build/sources" libsdl2) | $compiler"
)
if $tests; then
  recipes[googletest]="googletest $(dpkg-query -W -f '${Version}' googletest 2>/dev/null || echo unknown) | $compiler"
fi
done_already() { built_from "$prefix/.built-$1" "${recipes[$1]}"; }
mark_done() { mark_built "$prefix/.built-$1" "${recipes[$1]}"; }
# The build's chatter goes to a log, shown only when a step fails.
quietly() {
  local log=$work/$1.log
  shift
  if ! "$@" >>"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "building the Windows libraries failed (the whole log: $log)" >&2
    exit 1
  fi
}
cmake_library() {  # cmake_library NAME SOURCE_DIR CMAKE_OPTION...
  local name=$1 source=$2
  shift 2
  rm -rf "${work:?}/${name:?}"
  quietly "$name" cmake -S "$source" -B "$work/$name" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_FLAGS="$cmake_flags" -DCMAKE_CXX_FLAGS="$cmake_flags" "$@"
  quietly "$name" cmake --build "$work/$name" -j "$jobs"
  quietly "$name" cmake --install "$work/$name"
}

if ! done_already zlib; then
  echo "building zlib for Windows"
  quietly zlib build_zlib "$build/sources/zlib" "$work/zlib" "$prefix" "$triplet-gcc-posix" "$triplet-ar" \
    "${flags[@]}" -D_LARGEFILE64_SOURCE=1
  mark_done zlib
fi

if ! done_already libpng; then
  echo "building libpng for Windows"
  cmake_library libpng "$build/sources/libpng1.6" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DPNG_HARDWARE_OPTIMIZATIONS=ON -DZLIB_LIBRARY="$prefix/lib/libz.a" \
    -DZLIB_INCLUDE_DIR="$prefix/include"
  mark_done libpng
fi

if ! done_already sdl2; then
  echo "building SDL2 for Windows (about two minutes)"
  cmake_library sdl2 "$build/sources/libsdl2" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
    -DSDL2_DISABLE_SDL2MAIN=ON -DSDL2_DISABLE_UNINSTALL=ON -DSDL_CCACHE=OFF -DSDL_AUDIO=OFF \
    -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF -DSDL_POWER=OFF \
    -DSDL_LOCALE=OFF -DSDL_MISC=OFF -DSDL_VULKAN=OFF -DSDL_XINPUT=OFF -DSDL_WASAPI=OFF
  mark_done sdl2
fi

if $tests && ! done_already googletest; then
  [ -d /usr/src/googletest ] || { echo "no GoogleTest sources in /usr/src/googletest (package googletest)" >&2; exit 1; }
  echo "building GoogleTest for Windows"
  cmake_library googletest /usr/src/googletest -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON
  mark_done googletest
fi
