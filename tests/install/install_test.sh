#!/usr/bin/env bash
# Installs the built game as a player and as a packager would, into temporary
# prefixes, and checks what is laid out: every file in its place and nothing
# else, the launcher naming the installed game, the launcher and the metainfo
# passing their validators with nothing to say, the icons the picture the icon
# tool draws, and the installed game starting from where it was put.
# Usage: tests/install/install_test.sh BUILD_DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
[ $# -eq 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
build=$(cd "$1" && pwd) || exit 2
for tool in desktop-file-validate appstreamcli python3; do
  command -v "$tool" >/dev/null || { echo "install: $tool is missing (scripts/install-deps.sh test installs it)" >&2; exit 2; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/pigment-install.XXXXXX")
# Every install rewrites the build's manifest: the one a player's own install
# left, their list for removing it, is put back at the end.
manifest="$build/install_manifest.txt"
[ -e "$manifest" ] && cp -p "$manifest" "$work/manifest.before"
restore_manifest() {
  if [ -e "$work/manifest.before" ]; then cp -p "$work/manifest.before" "$manifest"; else rm -f "$manifest"; fi
  rm -rf "$work"
}
trap restore_manifest EXIT

app=org.pigmentburgh.Pigmentburgh
sizes="16 32 48 64 128 256"
failures=0
fail() { echo "  FAIL $case_name: $*"; failures=$((failures + 1)); }

# The files an install lays out, relative to its prefix, sorted.
expected_files() {
  {
    echo bin/pigmentburgh
    echo "share/applications/$app.desktop"
    echo "share/metainfo/$app.metainfo.xml"
    for n in $sizes; do echo "share/icons/hicolor/${n}x${n}/apps/$app.png"; done
  } | sort
}

# check_tree DIR PREFIX: the files in DIR, where the install into PREFIX
# landed, are exactly those expected, and the install manifest names each.
check_tree() {
  local found listed
  found=$(cd "$1" && find . -type f -o -type l | sed 's|^\./||' | sort)
  [ "$found" = "$(expected_files)" ] ||
    fail "laid out (>) against expected (<): $(diff <(expected_files) <(echo "$found") | tr '\n' ' ')"
  listed=$(sed "s|^$2/||" "$manifest" | sort)
  [ "$listed" = "$(expected_files)" ] || fail "the install manifest does not list exactly what was laid out: $listed"
}

# check_launcher FILE EXEC: the Exec key names the game as installed, and the
# validator has nothing to say, not even a hint.
check_launcher() {
  local said exec
  exec=$(sed -n 's/^Exec=//p' "$1")
  [ "$exec" = "$2" ] || fail "the launcher runs [$exec], expected [$2]"
  if ! said=$(desktop-file-validate "$1" 2>&1); then
    fail "desktop-file-validate rejected the launcher: $said"
  elif [ -n "$said" ]; then
    fail "desktop-file-validate had something to say: $said"
  fi
}

# check_metainfo FILE: valid, with nothing above the validator's pedantic hints.
check_metainfo() {
  local said
  said=$(appstreamcli validate --no-net --strict "$1" 2>&1) || fail "appstreamcli rejected the metainfo: $said"
}

# check_icons DIR: each installed icon is the committed file, which the icon
# tool's check shows is the picture it draws.
check_icons() {
  local n
  for n in $sizes; do
    cmp -s "$1/${n}x${n}/apps/$app.png" "$root/dist/icons/hicolor/${n}x${n}/apps/$app.png" ||
      fail "the ${n}x${n} icon is not the committed one"
  done
}

# check_game PREFIX: the installed game starts from there and, with no display
# to reach, gives up with its own message, status 1 and nothing written.
check_game() {
  local status err
  err=$(cd "$work" && env -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 DISPLAY=:no-such-display \
        "$1/bin/pigmentburgh" 2>&1 >/dev/null)
  status=$?
  [ "$status" -eq 1 ] || fail "the installed game ended with status $status without a display: $err"
  grep -q '^PIGMENTBURGH: ' <<<"$err" || fail "the installed game did not say why it stopped: $err"
  [ ! -e "$1/bin/save" ] || fail "the installed game wrote a save although it never ran"
}

echo "== the icons are the picture the icon tool draws"
case_name="icons"
python3 "$root/tools/make_icons.py" --check || fail "run python3 tools/make_icons.py"

# A player's install into a home directory whose name the launcher must quote
# and escape.
case_name="a player's install"
prefix="$work/Jo O'Neil's 100% home/.local"
if out=$(cmake --install "$build" --prefix "$prefix" 2>&1); then
  check_tree "$prefix" "$prefix"
  check_launcher "$prefix/share/applications/$app.desktop" "\"${prefix//%/%%}/bin/pigmentburgh\""
  check_metainfo "$prefix/share/metainfo/$app.metainfo.xml"
  check_icons "$prefix/share/icons/hicolor"
  check_game "$prefix"
else
  fail "cmake --install failed: $out"
fi

# A packager's staged install: everything under DESTDIR, the launcher naming
# the final place, and the tree as a whole valid.
case_name="a packager's staged install"
stage="$work/stage"
if out=$(DESTDIR="$stage" cmake --install "$build" --prefix /usr 2>&1); then
  [ "$(ls -A "$stage")" = usr ] || fail "laid out outside the prefix: $(ls -A "$stage")"
  check_tree "$stage/usr" /usr
  check_launcher "$stage/usr/share/applications/$app.desktop" /usr/bin/pigmentburgh
  said=$(appstreamcli validate-tree --no-net --strict "$stage" 2>&1) || fail "appstreamcli rejected the tree: $said"
  check_icons "$stage/usr/share/icons/hicolor"
else
  fail "DESTDIR=... cmake --install failed: $out"
fi

if [ "$failures" -gt 0 ]; then
  echo "install check: $failures failed"
  exit 1
fi
echo "install check: every case passed"
