#!/usr/bin/env bash
# Makes the game for any current x86-64 Linux desktop:
#   PACKAGES_DIR/pigmentburgh-VERSION-linux-x86_64.tar.gz
# one folder holding the game, its launcher, its icons, a README for players,
# install.sh and uninstall.sh for the menu, and the licences. SDL2, libpng and
# zlib are built from Debian's sources into build-linux/third_party (once, until
# their sources, the compiler or the flags change) and linked in, as is libstdc++: the game needs only
# the C library (with its libgcc_s) and libX11, which every desktop has.
# Usage: scripts/package-linux.sh PACKAGES_DIR
set -euo pipefail
# shellcheck source=scripts/release-common.sh
source "$(dirname "$0")/release-common.sh"
begin_package linux "$@"

build=$ROOT/build-linux
third=$build/third_party
prefix=$third/prefix
jobs=$(nproc)
app=org.pigmentburgh.Pigmentburgh
# No path of this machine's may reach the game: the sources' own folders are
# named relative to the checkout in everything compiled. The flags are words
# of their own, the checkout's path one word whatever it holds; CMake hands
# its flags to the shell as one string, where the path is quoted.
hardening=(-fstack-protector-strong -D_FORTIFY_SOURCE=2)
prefix_map="-ffile-prefix-map=$ROOT=."
cflags=(-O2 -fPIC "$prefix_map" "${hardening[@]}")
cmake_cflags="-O2 -fPIC \"$prefix_map\" ${hardening[*]}"
ldflags="-Wl,-z,relro,-z,now"

# SDL as the game uses it: video and events only (it has no sound and reads no
# game controller). X11 and Wayland both, each loading its libraries itself
# when it starts, so a desktop of either kind plays and the game asks for none
# of them but libX11 (its own display watch): SDL tries X11 first, and Wayland
# where no X server answers. OpenGL and
# EGL come the same way, from the desktop's own drivers. Left out: the
# console (KMS/DRM) and embedded drivers, Vulkan, and D-Bus with the input
# method bridges that ride on it (a game of keys and clicks types no text).
sdl_options=(
  -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_STATIC_PIC=ON -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=ON
  -DSDL2_DISABLE_UNINSTALL=ON -DSDL_RPATH=OFF -DSDL_CCACHE=OFF
  -DSDL_AUDIO=OFF -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF
  -DSDL_LIBSAMPLERATE=OFF
  -DSDL_X11=ON -DSDL_X11_SHARED=ON
  -DSDL_WAYLAND=ON -DSDL_WAYLAND_SHARED=ON -DSDL_WAYLAND_LIBDECOR=ON -DSDL_WAYLAND_LIBDECOR_SHARED=ON
  -DSDL_OPENGL=ON -DSDL_OPENGLES=ON -DSDL_VULKAN=OFF
  -DSDL_KMSDRM=OFF -DSDL_RPI=OFF -DSDL_VIVANTE=OFF -DSDL_DIRECTFB=OFF
  -DSDL_DBUS=OFF -DSDL_IBUS=OFF
)
# The SDL drivers the desktop needs, as SDL's configuration must name them.
sdl_must_have=(
  "SDL_VIDEO_DRIVER_X11_DYNAMIC \"libX11.so.6\""
  "SDL_VIDEO_DRIVER_WAYLAND_DYNAMIC \"libwayland-client.so.0\""
  "SDL_VIDEO_DRIVER_WAYLAND_DYNAMIC_LIBDECOR \"libdecor-0.so.0\""
)
# What the finished game may ask the system for, and nothing more. libstdc++
# is linked in; libgcc's unwinder is not: the C library itself loads
# libgcc_s.so.1 (to cancel threads), so every system that runs programs has it,
# and a static unwinder would call the C library's _dl_find_object, raising the
# C library the game needs from 2.34 to 2.35. Unused code is dropped when
# linking, which keeps libstdc++'s random device (arc4random, 2.36) out.
allowed_needed="libc.so.6 libm.so.6 libgcc_s.so.1 libX11.so.6 ld-linux-x86-64.so.2"

# ---- the libraries, built once --------------------------------------------------

"$ROOT/scripts/fetch-sources.sh" "$third" zlib libpng1.6 libsdl2
recipe="$(source_versions "$third" zlib libpng1.6 libsdl2) | $(compiler_version cc) | ${cflags[*]} $ldflags"
recipe+=" | ${sdl_options[*]}"

build_libpng() {
  cmake -S "$third/libpng1.6" -B "$third/build-libpng" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_C_FLAGS="$cmake_cflags" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include" >"$third/build-libpng.log"
  cmake --build "$third/build-libpng" -j "$jobs" >>"$third/build-libpng.log"
  cmake --install "$third/build-libpng" >>"$third/build-libpng.log"
}

build_sdl() {
  local line config
  cmake -S "$third/libsdl2" -B "$third/build-sdl" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_C_FLAGS="$cmake_cflags" "${sdl_options[@]}" >"$third/build-sdl.log"
  # A driver whose headers were missing is quietly left out; the game would
  # then not open on that desktop.
  config=$(find "$third/build-sdl" -name SDL_config.h -path '*include-config*' | head -n 1)
  for line in "${sdl_must_have[@]}"; do
    grep -qF "#define $line" "$config" ||
      { echo "SDL was configured without $line (see $third/build-sdl.log)" >&2; return 1; }
  done
  cmake --build "$third/build-sdl" -j "$jobs" >>"$third/build-sdl.log"
  cmake --install "$third/build-sdl" >>"$third/build-sdl.log"
}

if ! built_from "$third/.built" "$recipe"; then
  echo "linux: building zlib, libpng and SDL2 into $prefix (once)"
  rm -rf "$prefix" "$third/.built"
  build_zlib "$third/zlib" "$third/build-zlib" "$prefix" cc ar "${cflags[@]}" -D_LARGEFILE64_SOURCE=1 -DHAVE_HIDDEN
  build_libpng
  build_sdl
  mark_built "$third/.built" "$recipe"
fi

# ---- the game -------------------------------------------------------------------

echo "linux: building the game"
cmake -S "$ROOT" -B "$build/game" -DCMAKE_BUILD_TYPE=Release -DPIGMENT_TESTS=OFF -DPIGMENT_BENCH=OFF \
  -DCMAKE_PREFIX_PATH="$prefix" -DSDL2_DIR="$prefix/lib/cmake/SDL2" \
  -DPNG_LIBRARY="$prefix/lib/libpng16.a" -DPNG_PNG_INCLUDE_DIR="$prefix/include" \
  -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include" \
  -DCMAKE_CXX_FLAGS="\"$prefix_map\" ${hardening[*]}" \
  -DCMAKE_EXE_LINKER_FLAGS="-static-libstdc++ -Wl,--as-needed,--gc-sections $ldflags" >"$build/game.log"
cmake --build "$build/game" -j "$jobs" >>"$build/game.log"
version=$(project_version "$build/game")

needed=$(objdump -p "$build/game/pigmentburgh" | awk '/NEEDED/ {print $2}')
for library in $needed; do
  [[ " $allowed_needed " == *" $library "* ]] ||
    { echo "linux: the game needs $library, which a desktop may not have (allowed: $allowed_needed)" >&2; exit 1; }
done
# The newest C library interface the game calls: the oldest C library it runs on.
glibc=$(objdump -T "$build/game/pigmentburgh" | grep -o 'GLIBC_[0-9][0-9.]*' | sed 's/GLIBC_//' | sort -uV | tail -n 1)

# ---- the folder a player unpacks -------------------------------------------------

name=pigmentburgh-$version-linux-x86_64
stage=$build/stage
top=$stage/$name
rm -rf "$stage"
mkdir -p "$top/licences"
strip --strip-all -o "$top/pigmentburgh" "$build/game/pigmentburgh"
cp "$ROOT/dist/linux/install.sh" "$ROOT/dist/linux/uninstall.sh" "$top/"
# The launcher as it stands in the folder names the game on the PATH;
# install.sh writes the one the menu uses, naming this folder's game.
sed 's|@PIGMENT_LAUNCHER_EXEC@|pigmentburgh|' "$ROOT/dist/$app.desktop.in" >"$top/$app.desktop"
cp -r "$ROOT/dist/icons" "$top/icons"
cp "$ROOT/LICENSE" "$top/LICENSE"
cp "$third/libsdl2/LICENSE.txt" "$top/licences/SDL2.txt"
cp "$third/libpng1.6/LICENSE" "$top/licences/libpng.txt"
cp "$third/zlib/LICENSE" "$top/licences/zlib.txt"
"$ROOT/scripts/make-readme.sh" linux "$top/README.txt" "VERSION=$version" "GLIBC=$glibc" \
  "SDL_VERSION=$(upstream_version "$third/libsdl2")" "PNG_VERSION=$(upstream_version "$third/libpng1.6")" \
  "ZLIB_VERSION=$(upstream_version "$third/zlib")"
chmod 755 "$top/pigmentburgh" "$top/install.sh" "$top/uninstall.sh"
settle_tree "$stage"
tar_gz "$stage" "$name" "$out/$name.tar.gz"
echo "linux: $out/$name.tar.gz (C library $glibc or later; needs $(echo "$needed" | tr '\n' ' '))"
