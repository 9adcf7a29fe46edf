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
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
sizes="16 32 48 64 128 256"
failures=0
fail() { echo "  FAIL $case_name: $*"; failures=$((failures + 1)); }

# The files an install lays out, relative to its prefix, sorted.
expected_files() {
  {
    echo bin/pigmentburgh
    echo share/man/man6/pigmentburgh.6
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

# check_metainfo FILE: valid, and of the validator's pedantic hints only the
# one about the capital in the application id, which is the game's for good.
check_metainfo() {
  local said hints
  said=$(appstreamcli validate --no-net --strict --pedantic "$1" 2>&1) || fail "appstreamcli rejected the metainfo: $said"
  hints=$(grep -E '^[A-Z]: ' <<<"$said" | grep -v ': cid-contains-uppercase-letter ' || true)
  [ -z "$hints" ] || fail "appstreamcli had more to say: $hints"
  grep -q "<release version=\"$version\" date=\"[0-9-]*\">" "$1" || fail "the metainfo lists no release $version"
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

# The release list, read from changelogs as a person might write them.
case_name="the release list"
releases="$work/releases"
mkdir -p "$releases"
# read_releases VERSION: reads $releases/CHANGELOG.md; sets SAID (on one line:
# CMake wraps its messages), true when accepted.
read_releases() {
  local status
  SAID=$(cmake -DCHANGELOG="$releases/CHANGELOG.md" -DVERSION="$1" -DOUT="$releases" \
         -P "$here/read_releases.cmake" 2>&1)
  status=$?
  SAID=$(tr -s ' \n' ' ' <<<"$SAID")
  return $status
}
cat >"$releases/CHANGELOG.md" <<'CHANGES'
# Changes

Words for the person editing, with a heading-like line:
# not a release

## 1.1.0 (2027-01-31)

Faster & calmer: `a < b`; [brackets] stay.
- An item that goes on
  over two lines.
- A second item.

After the list.

## 1.0.0 (2026-12-12)

The first release.
CHANGES
if read_releases 1.1.0; then
  want='  <releases>
    <release version="1.1.0" date="2027-01-31">
      <description>
        <p>Faster &amp; calmer: a &lt; b; [brackets] stay.</p>
        <ul>
          <li>An item that goes on over two lines.</li>
          <li>A second item.</li>
        </ul>
        <p>After the list.</p>
      </description>
    </release>
    <release version="1.0.0" date="2026-12-12">
      <description>
        <p>The first release.</p>
      </description>
    </release>
  </releases>'
  [ "$(cat "$releases/releases.xml")" = "$want" ] ||
    fail "the release list read: $(diff <(echo "$want") "$releases/releases.xml" | tr '\n' ' ')"
  [ "$(cat "$releases/date")" = 2027-01-31 ] || fail "the newest release's date read: $(cat "$releases/date")"
  [ "$(head -n 3 "$releases/releases.txt" | tail -n 1)" = "li An item that goes on over two lines." ] ||
    fail "the release list for the Debian changelog: $(cat "$releases/releases.txt")"
else
  fail "a good changelog was refused: $SAID"
fi
# Changelogs the build must refuse, each with the words that say why.
while IFS='|' read -r project_version heading body reason; do
  printf '# Changes\n\n%s\n\n%b\n' "$heading" "$body" >"$releases/CHANGELOG.md"
  if read_releases "$project_version"; then
    fail "accepted a changelog that $reason"
  elif [[ "$SAID" != *"$reason"* ]]; then
    fail "refused a changelog without saying \"$reason\": $SAID"
  fi
done <<'CASES'
1.1.0|## 1.0.0 (2026-12-12)|The first release.|the newest release in
1.0.0|## 1.0.0 (12 December 2026)|The first release.|a release heading is
1.0.0|## 1.0.0 (2026-12-12)|- An item\nnot indented.|indented by two spaces
1.0.0|## 1.0.0 (2026-12-12)||says nothing about what changed
1.0.0|## 1.0.0 (2026-12-12)|Once.\n\n## 1.0.0 (2026-12-12)\n\nTwice.|listed twice
1.0.0|No release at all.||lists no release
CASES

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
