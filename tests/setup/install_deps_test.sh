#!/usr/bin/env bash
# Checks scripts/install-deps.sh as a newcomer's machine would run it, against a
# fake package manager put first on PATH: dpkg-query reports nothing installed,
# apt-cache prints real multi-line policy output (with the pause between lines
# that lets a reader stop early), and sudo and apt-get only record what they
# were asked. Each case says which packages must be asked for, or how the
# script must stop.
# Usage: tests/setup/install_deps_test.sh
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
script="$here/../../scripts/install-deps.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/pigment-install-test.XXXXXX")
trap 'rm -rf "$work"' EXIT

# ---- the fake package manager ---------------------------------------------------

fake=$work/bin
mkdir -p "$fake"
cat >"$fake/dpkg-query" <<'EOF'
#!/usr/bin/env bash
# Nothing is installed, except, in the listing of every package, one that
# provides the names in $FAKE_PROVIDED (as a Node.js that ships its own npm).
name=""
for argument; do [[ "$argument" == -* ]] || name=$argument; done
if [ -z "$name" ] && [ -n "${FAKE_PROVIDED:-}" ]; then
  echo "ii |other, $FAKE_PROVIDED (= 1.0)"
  exit 0
fi
echo "dpkg-query: no packages found matching $name" >&2
exit 1
EOF
cat >"$fake/apt-cache" <<'EOF'
#!/usr/bin/env bash
# "apt-cache policy NAME", as Debian prints it. Packages named in
# $FAKE_UNAVAILABLE have no candidate.
[ "$1" = policy ] || exit 100
name=$2
if [[ " $FAKE_UNAVAILABLE " == *" $name "* ]]; then
  echo "$name:"
  echo "  Installed: (none)"
  echo "  Candidate: (none)"
  echo "  Version table:"
  exit 0
fi
echo "$name:"
echo "  Installed: (none)"
echo "  Candidate: 1.0-1"
# A reader that stopped at the candidate has gone by now.
sleep 0.05
echo "  Version table:"
echo "     1.0-1 500"
echo "        500 http://deb.debian.org/debian bookworm/main amd64 Packages"
EOF
cat >"$fake/apt-get" <<'EOF'
#!/usr/bin/env bash
echo "apt-get $*" >>"$FAKE_LOG"
EOF
cat >"$fake/sudo" <<'EOF'
#!/usr/bin/env bash
echo "sudo $*" >>"$FAKE_LOG"
exec "$@"
EOF
cat >"$fake/id" <<'EOF'
#!/usr/bin/env bash
# A player, not root.
[ "${1:-}" = -u ] && { echo 1000; exit 0; }
exec /usr/bin/id "$@"
EOF
chmod +x "$fake"/*

# ---- the packages each mode must ask for ----------------------------------------------

play_packages="build-essential cmake pkg-config libsdl2-dev libpng-dev zlib1g-dev"
windows_packages="g++-mingw-w64-x86-64-posix debian-archive-keyring dpkg-dev xz-utils zip"
web_packages="emscripten debian-archive-keyring dpkg-dev xz-utils zip"
deb_packages="dpkg-dev binutils"
linux_packages="debian-archive-keyring dpkg-dev xz-utils binutils libx11-dev libxext-dev libxcursor-dev libxi-dev libxfixes-dev
                libxrandr-dev libxss-dev libwayland-dev libxkbcommon-dev libegl-dev libdecor-0-dev"
# Each package is asked for once, however many of the downloads need it.
package_union() { tr -s ' \n' '\n' <<<"$*" | grep -v '^$' | sort -u | tr '\n' ' '; }
test_packages=$(package_union "$play_packages googletest libgtest-dev libbenchmark-dev clang xvfb xdotool
               imagemagick x11-utils openbox python3 shellcheck desktop-file-utils appstream lintian debootstrap
               chromium firefox-esr webkit2gtk-driver xauth nodejs npm wine wine64 fonts-wine
               $windows_packages $web_packages $deb_packages $linux_packages")
optional="libclang-rt-14-dev"

failures=0
fail() { echo "  FAIL $case_name: $*"; failures=$((failures + 1)); }

# run_case NAME MODE UNAVAILABLE [PROVIDED]: runs the script; sets STATUS, OUT, LOG.
run_case() {
  case_name=$1
  : >"$work/log"
  OUT=$(PATH="$fake:$PATH" FAKE_LOG="$work/log" FAKE_UNAVAILABLE="$3" FAKE_PROVIDED="${4:-}" "$script" "$2" 2>&1)
  STATUS=$?
  LOG=$(cat "$work/log")
}

# The last apt-get install line asked for exactly these packages, through sudo.
expect_installed() {
  local line want got
  line=$(grep '^apt-get install' <<<"$LOG" | tail -n 1)
  grep -q '^sudo env DEBIAN_FRONTEND=noninteractive apt-get install' <<<"$LOG" || fail "install not run through sudo"
  grep -q '^apt-get update' <<<"$LOG" || fail "the package lists were not updated"
  want=$(tr -s ' \n' '\n' <<<"$1" | grep -v '^$' | sort | tr '\n' ' ')
  got=$(tr ' ' '\n' <<<"${line#apt-get install}" | grep -v '^-' | grep -v '^$' | sort | tr '\n' ' ')
  [ "$want" = "$got" ] || fail "asked for [$got], expected [$want]"
}

# ---- cases ------------------------------------------------------------------------

run_case "play, nothing installed" play ""
[ "$STATUS" -eq 0 ] || fail "status $STATUS: $OUT"
expect_installed "$play_packages"

run_case "test, nothing installed" test ""
[ "$STATUS" -eq 0 ] || fail "status $STATUS: $OUT"
expect_installed "$test_packages $optional"

for mode in windows web deb linux; do
  run_case "$mode download, nothing installed" "$mode" ""
  [ "$STATUS" -eq 0 ] || fail "status $STATUS: $OUT"
  wanted=${mode}_packages
  expect_installed "$(package_union "$play_packages ${!wanted}")"
done

run_case "a needed package the release lacks" test "libsdl2-dev xvfb"
[ "$STATUS" -ne 0 ] || fail "the script went on without libsdl2-dev and xvfb"
grep -q 'libsdl2-dev: needed for the window' <<<"$OUT" || fail "libsdl2-dev not named with its purpose: $OUT"
grep -q 'xvfb: needed for the end-to-end layer' <<<"$OUT" || fail "xvfb not named with its purpose: $OUT"
grep -q '^apt-get install' <<<"$LOG" && fail "packages were installed although some were missing"

run_case "an optional package the release lacks" test "$optional"
[ "$STATUS" -eq 0 ] || fail "status $STATUS: $OUT"
grep -q "skipped: $optional (.*fuzzing layer" <<<"$OUT" || fail "what is lost was not said: $OUT"
expect_installed "$test_packages"

run_case "npm provided by the installed Node.js" test "" "npm"
[ "$STATUS" -eq 0 ] || fail "status $STATUS: $OUT"
without_npm=" $test_packages "
expect_installed "${without_npm/ npm / } $optional"

run_case "an unknown mode" install ""
[ "$STATUS" -eq 2 ] || fail "status $STATUS for an unknown mode"

if [ "$failures" -gt 0 ]; then
  echo "install-step check: $failures failed"
  exit 1
fi
echo "install-step check: every case passed"
