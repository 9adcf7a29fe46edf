#!/usr/bin/env bash
# The Windows layer of ./test.sh: the download made as a player gets it
# (./package.sh windows, the unit tests built beside the game), the executable
# checked (its imports, subsystem, icon, manifest, version, no build path, the
# same zip when made again), the unit suite run under Wine, and the game from
# the unpacked zip played under Wine on Xvfb through X input
# (tests/windows/scenarios.sh). One Wine prefix serves the whole run.
# Usage: tests/windows/run.sh [scenario ...]
# Keeps screenshots, saves and the game's output under $PIGMENT_WINDOWS_DIR or
# a fresh /tmp/pigment-windows.* folder; the prefix there is removed at the end.
set -uo pipefail

WIN_HERE=$(cd "$(dirname "$0")" && pwd)
WIN_ROOT=$(cd "$WIN_HERE/../.." && pwd)
E2E_HERE=$WIN_ROOT/tests/e2e
WIN_BUILD=$WIN_ROOT/build-windows/game
WIN_WORK=${PIGMENT_WINDOWS_DIR:-$(mktemp -d /tmp/pigment-windows.XXXXXX)}
mkdir -p "$WIN_WORK"
export WIN_HERE WIN_ROOT E2E_HERE WIN_BUILD WIN_WORK
for tool in wine wineserver Xvfb openbox xdotool xwininfo xprop import convert python3 setpriv; do
  command -v "$tool" >/dev/null || { echo "windows: $tool is missing (scripts/install-deps.sh test installs it)" >&2; exit 2; }
done
figures=()
figure() { figures+=("$1"); echo "    figure: $1"; }
now() { date +%s%3N; }
layer_start=$(now)

# ---- the download ------------------------------------------------------------------

from_nothing=yes
[ -e "$WIN_ROOT/build-windows/third_party/.built-sdl2" ] && from_nothing=no
start=$(now)
if ! PIGMENT_WINDOWS_TESTS=1 timeout 1800 "$WIN_ROOT/package.sh" windows >"$WIN_WORK/package.log" 2>&1; then
  tail -n 40 "$WIN_WORK/package.log"
  echo "windows: the download could not be made (log: $WIN_WORK/package.log)"
  exit 1
fi
if [ "$from_nothing" = yes ]; then
  figure "cross-build from nothing (libraries, game, unit tests, zip): $(($(now) - start)) ms"
else
  figure "cross-build with the libraries built: $(($(now) - start)) ms"
fi
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$WIN_BUILD/CMakeCache.txt")
ZIP=$WIN_ROOT/packages/pigmentburgh-$version-windows-x64.zip

passed=0
failures=()
check() {  # check WHAT COMMAND...: one line per check of the download
  if "${@:2}" >"$WIN_WORK/check.log" 2>&1; then
    passed=$((passed + 1))
    printf '  PASS %s\n' "$1"
  else
    printf '  FAIL %s\n' "$1"
    sed 's/^/      /' "$WIN_WORK/check.log"
    failures+=("$1")
  fi
}

zip_holds_the_game_and_licences() {
  local listed want
  listed=$(python3 -c 'import sys, zipfile; print("\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))' "$ZIP" |
    LC_ALL=C sort | paste -sd ' ')
  want="LICENSE.txt README.txt licences/SDL2.txt licences/libpng.txt licences/zlib.txt pigmentburgh.exe"
  [ "$listed" = "$want" ] || { echo "the zip holds: $listed"; return 1; }
}

# Only DLLs that every Windows 10 has, a window and no console, the game's
# icon in every size, a manifest that asks for nothing more than the player
# has and declares per-monitor DPI awareness, the project's version.
exe_is_what_windows_needs() {
  local exe=$1
  EXE="$exe" VERSION="$version" python3 - <<'EOF'
import json, os, subprocess, sys
info = json.loads(subprocess.run([sys.executable, os.environ["WIN_HERE"] + "/pe_tool.py", os.environ["EXE"]],
                                 check=True, capture_output=True, text=True).stdout)
system = {"advapi32.dll", "gdi32.dll", "imm32.dll", "kernel32.dll", "msvcrt.dll", "ole32.dll", "oleaut32.dll",
          "shell32.dll", "user32.dll", "version.dll", "winmm.dll", "setupapi.dll", "uuid.dll"}
problems = []
other = [d for d in info["imports"] if d.lower() not in system]
if other: problems.append(f"imports DLLs that are not Windows' own: {other}")
if info["subsystem"] != "gui": problems.append(f"subsystem {info['subsystem']}, not a window of its own")
if info["icon_sizes"] != [16, 32, 48, 64, 128, 256]: problems.append(f"icon sizes {info['icon_sizes']}")
manifest = info["manifest"]
for wanted in ('level="asInvoker"', "PerMonitorV2", "true/pm"):
    if wanted not in manifest: problems.append(f"the manifest lacks {wanted}")
if info["version"] != os.environ["VERSION"] + ".0": problems.append(f"version {info['version']}")
print("imports:", " ".join(info["imports"]))
for p in problems: print(p)
sys.exit(1 if problems else 0)
EOF
}

no_build_path_inside() { ! grep -c -a -F "$WIN_ROOT" "$1"; }

# The zip made again from the same build is the same file, byte for byte.
zip_is_reproducible() {
  mkdir -p "$WIN_WORK/again"
  timeout 600 "$WIN_ROOT/scripts/package-windows.sh" "$WIN_WORK/again" >"$WIN_WORK/again.log" 2>&1 || { cat "$WIN_WORK/again.log"; return 1; }
  cmp "$ZIP" "$WIN_WORK/again/$(basename "$ZIP")"
}

UNZIPPED=$WIN_WORK/unzipped
rm -rf "$UNZIPPED"
mkdir -p "$UNZIPPED"
python3 -m zipfile -e "$ZIP" "$UNZIPPED"
export UNZIPPED
check "the zip holds pigmentburgh.exe, README.txt and every licence" zip_holds_the_game_and_licences
check "the executable imports only Windows' own DLLs, with icon, manifest and version" \
  exe_is_what_windows_needs "$UNZIPPED/pigmentburgh.exe"
check "no build path inside the executable" no_build_path_inside "$UNZIPPED/pigmentburgh.exe"
check "the zip is the same when made again" zip_is_reproducible
figure "zip $(stat -c %s "$ZIP") bytes, pigmentburgh.exe $(stat -c %s "$UNZIPPED/pigmentburgh.exe") bytes"

# ---- one Wine prefix for the run -----------------------------------------------------

export PIGMENT_WINEPREFIX=$WIN_WORK/wine
# shellcheck source=tests/windows/prefix.sh disable=SC1091
source "$WIN_HERE/prefix.sh"
# shellcheck source=tests/e2e/display.sh disable=SC1091
source "$E2E_HERE/display.sh"
cleanup() {
  stop_display
  # Only this run's own Wine: its prefix's server, and the prefix itself.
  WINEPREFIX=$PIGMENT_WINEPREFIX timeout 30 wineserver -k 2>/dev/null || true
  rm -rf "$PIGMENT_WINEPREFIX" "$PIGMENT_WINEPREFIX.lock"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
start=$(now)
ensure_wine_prefix "$PIGMENT_WINEPREFIX" || { echo "windows: no Wine prefix could be made"; exit 1; }
figure "a fresh Wine prefix: $(($(now) - start)) ms, $(du -sm "$PIGMENT_WINEPREFIX" | cut -f1) MB"
# The server stays up between the programs of the run, and so do Wine's own
# services, which the first program of a server starts: they would hold on to
# that program's standard output, and a reader waiting for its end would wait
# for ever. A program whose output nobody waits for starts them.
start_wine_server() {
  WINEPREFIX=$PIGMENT_WINEPREFIX wineserver -p
  timeout 60 "$WIN_HERE/wine.sh" cmd /c exit </dev/null >/dev/null 2>&1
}
start_wine_server

# ---- the unit suite under Wine ------------------------------------------------------------

start=$(now)
# SDL's dummy driver, as on Linux: no display for these.
if (cd "$WIN_BUILD" && env -u DISPLAY timeout 900 ctest --output-on-failure --no-tests=error --timeout 300) \
  >"$WIN_WORK/ctest.log" 2>&1; then
  passed=$((passed + 1))
  printf '  PASS %s\n' "the unit suite under Wine"
else
  printf '  FAIL %s\n' "the unit suite under Wine"
  sed 's/^/      /' "$WIN_WORK/ctest.log" | tail -n 60
  failures+=("unit suite")
fi
figure "the unit suite under Wine: $(($(now) - start)) ms"

# ---- the game, played --------------------------------------------------------------------

start_display 1920x1080 "$WIN_WORK" || exit 1
# Wine's desktop is made by the first program that needs one, with that
# program's display: the server is started anew, so that it is this one.
WINEPREFIX=$PIGMENT_WINEPREFIX timeout 30 wineserver -k 2>/dev/null || true
start_wine_server
check "a logout told to the real window saves (SDL test on Wine's own driver)" \
  timeout 120 "$WIN_HERE/wine.sh" "$WIN_BUILD/sdl_tests.exe" --gtest_filter='SdlWindows.*'

if [ $# -gt 0 ]; then
  names=("$@")
else
  mapfile -t names < <(grep -o '^scenario_[a-z0-9_]*' "$WIN_HERE/scenarios.sh" | sed 's/^scenario_//')
fi
# shellcheck source=tests/e2e/suite.sh
source "$E2E_HERE/suite.sh"
for name in "${names[@]}"; do
  if run_scenario 300 "$WIN_WORK/$name" "scenario_$name" \
    "$E2E_HERE/display.sh" "$E2E_HERE/lib.sh" "$WIN_HERE/scenarios.sh"; then
    passed=$((passed + 1))
  else
    failures+=("$name")
  fi
done

echo "windows: layer took $(($(now) - layer_start)) ms; scenario folders in $WIN_WORK"
echo "windows: $passed passed, ${#failures[@]} failed"
[ ${#failures[@]} -eq 0 ]
