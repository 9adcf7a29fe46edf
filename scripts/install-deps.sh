#!/usr/bin/env bash
# Installs the Debian packages the game and its tests need, only when missing.
# Usage: scripts/install-deps.sh play|test|windows|web|deb|linux
#   play: building and playing the game here; test: every test layer;
#   windows, web, deb, linux: making that download with ./package.sh.
#
# A package the release does not carry stops the script with its name and what
# it is for, unless it is known to be optional there; then it says what is lost.
set -euo pipefail

mode=${1:-play}
case "$mode" in
  play | test | windows | web | deb | linux) ;;
  *) echo "usage: $0 play|test|windows|web|deb|linux" >&2; exit 2 ;;
esac

# Each entry: package, then what the game or its tests need it for.
required=(
  "build-essential|the C++ compiler"
  "cmake|the build"
  "pkg-config|finding the libraries"
  "libsdl2-dev|the window, the input and the clock"
  "libpng-dev|the sprite sheet"
  "zlib1g-dev|the sprite sheet (libpng's compression)"
)
optional=()
# What each download is made with (./package.sh), and tested with in every run.
windows=(
  "debian-archive-keyring|checking the libraries' Debian source packages"
  "g++-mingw-w64-x86-64-posix|the Windows game (a cross-compiler with C++ threads)"
  "dpkg-dev|unpacking the libraries' Debian source packages"
  "xz-utils|unpacking the libraries' Debian source packages"
  "zip|the Windows download"
)
web=(
  "debian-archive-keyring|checking the libraries' Debian source packages"
  "emscripten|the browser game (a compiler to WebAssembly)"
  "dpkg-dev|unpacking the libraries' Debian source packages"
  "xz-utils|unpacking the libraries' Debian source packages"
  "zip|the browser download"
)
deb=(
  "dpkg-dev|the Debian package (dpkg-deb, dpkg-shlibdeps, the build flags)"
  "binutils|the Debian package (stripping the game)"
)
# SDL is built with the headers of the desktop libraries it loads at run time.
linux=(
  "debian-archive-keyring|checking the libraries' Debian source packages"
  "dpkg-dev|unpacking the libraries' Debian source packages"
  "xz-utils|unpacking the libraries' Debian source packages"
  "binutils|the Linux download (stripping the game, reading what it needs)"
  "libx11-dev|the Linux download (SDL's X11 video)"
  "libxext-dev|the Linux download (SDL's X11 video)"
  "libxcursor-dev|the Linux download (SDL's X11 video: cursors)"
  "libxi-dev|the Linux download (SDL's X11 video: input)"
  "libxfixes-dev|the Linux download (SDL's X11 video: pointer)"
  "libxrandr-dev|the Linux download (SDL's X11 video: display modes)"
  "libxss-dev|the Linux download (SDL's X11 video: screen saver)"
  "libwayland-dev|the Linux download (SDL's Wayland video)"
  "libxkbcommon-dev|the Linux download (SDL's Wayland video: keyboard)"
  "libegl-dev|the Linux download (SDL's Wayland video: EGL)"
  "libdecor-0-dev|the Linux download (SDL's Wayland video: window frames)"
)
case "$mode" in
  windows) required+=("${windows[@]}") ;;
  web) required+=("${web[@]}") ;;
  deb) required+=("${deb[@]}") ;;
  linux) required+=("${linux[@]}") ;;
esac
if [ "$mode" = test ]; then
  required+=("${windows[@]}" "${web[@]}" "${deb[@]}" "${linux[@]}")
  required+=(
    "googletest|the unit tests"
    "libgtest-dev|the unit tests"
    "libbenchmark-dev|the benchmarks"
    "clang|the fuzzing layer"
    "xvfb|the end-to-end layer (a display without a screen)"
    "xdotool|the end-to-end layer (playing through X input)"
    "imagemagick|the end-to-end layer (screenshots)"
    "x11-utils|the end-to-end layer (window geometry)"
    "openbox|the end-to-end layer (a window manager)"
    "python3|the end-to-end layer (reading screenshots and saves)"
    "shellcheck|checking the shell scripts"
    "desktop-file-utils|the install layer (checking the launcher)"
    "appstream|the install layer (checking the metainfo)"
    "lintian|the packages layer (checking the Debian package)"
    "debootstrap|the packages layer (fresh Debian roots to install and play in)"
    "chromium|the browser layer (the game played in headless Chromium)"
    "firefox-esr|the browser layer (the game played in Firefox)"
    "webkit2gtk-driver|the browser layer (the game played in WebKit, through WebKitWebDriver and its MiniBrowser)"
    "xauth|the browser layer (xvfb-run, the display WebKit plays on)"
    "nodejs|the browser layer (driving Chromium)"
    "npm|the browser layer (installing the pinned driver)"
    "wine|the Windows layer (starting Windows programs)"
    "wine64|the Windows layer (running the 64-bit Windows game and its tests)"
    "fonts-wine|the Windows layer (the text of the game's message boxes under Wine)"
  )
  # Some releases ship the fuzzing runtime inside clang's own packages.
  optional+=("libclang-rt-14-dev|the fuzzing layer's runtime; without it the fuzzing layer is skipped")
fi

name_of() { printf '%s' "${1%%|*}"; }
purpose_of() { printf '%s' "${1#*|}"; }

# Whole outputs are read into variables: a reader that stops at its first match
# would end the writer with SIGPIPE, and pipefail would take that as a miss.
installed() {
  local status
  status=$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null) || return 1
  [[ "$status" == *"install ok installed"* ]]
}

# True when an installed package provides the name (a Node.js that ships its
# own npm provides npm, and conflicts with Debian's): it must not be replaced.
provided() {
  local listing status provides item
  listing=$(dpkg-query -W -f='${db:Status-Abbrev}|${Provides}\n' 2>/dev/null) || return 1
  while IFS='|' read -r status provides; do
    [[ "$status" == ii* ]] || continue
    IFS=',' read -ra items <<<"$provides"
    for item in "${items[@]}"; do
      item=${item%%(*}
      item=${item// /}
      [ "$item" = "$1" ] && return 0
    done
  done <<<"$listing"
  return 1
}

# True when the package lists offer a version of the package to install.
available() {
  local policy
  policy=$(apt-cache policy "$1" 2>/dev/null) || return 1
  [[ "$policy" =~ Candidate:\ [^\(] ]]
}

is_optional() {
  local entry
  for entry in ${optional[@]+"${optional[@]}"}; do [ "$entry" = "$1" ] && return 0; done
  return 1
}

# Each package once, in the order first named.
missing=()
seen=" "
for entry in "${required[@]}" ${optional[@]+"${optional[@]}"}; do
  name=$(name_of "$entry")
  [[ "$seen" == *" $name "* ]] && continue
  seen+="$name "
  installed "$name" || provided "$name" || missing+=("$entry")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Updating the package lists"
$sudo apt-get update -qq

wanted=()
unavailable=()
for entry in "${missing[@]}"; do
  name=$(name_of "$entry")
  if available "$name"; then
    wanted+=("$name")
  elif is_optional "$entry"; then
    echo "Not available here, skipped: $name ($(purpose_of "$entry"))" >&2
  else
    unavailable+=("$entry")
  fi
done
if [ ${#unavailable[@]} -gt 0 ]; then
  echo "These packages are needed but this system's package lists do not offer them:" >&2
  for entry in "${unavailable[@]}"; do echo "  $(name_of "$entry"): needed for $(purpose_of "$entry")" >&2; done
  echo "Check the package sources (/etc/apt/sources.list*) and run this again." >&2
  exit 1
fi
[ ${#wanted[@]} -eq 0 ] && exit 0

echo "Installing: ${wanted[*]}"
# The installer's own chatter goes to a log, shown only when it fails.
log=$(mktemp "${TMPDIR:-/tmp}/pigment-install.XXXXXX")
if ! $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${wanted[@]}" \
     >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "Installing the packages failed (the whole log: $log)" >&2
  exit 1
fi
rm -f "$log"
