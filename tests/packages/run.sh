#!/usr/bin/env bash
# The downloads for Linux, made and checked as a packager and a player meet
# them: ./package.sh deb and linux (twice: the same bytes both times), lintian
# on the .deb, every archive's files and no path of the build machine in them,
# the tarball's install.sh; then in fresh minimal Debian roots, the .deb
# installed with apt and played by an ordinary user under an X server of this
# machine, then purged, and the tarball played in a root with no SDL or libpng.
# Usage: tests/packages/run.sh [check ...]
# Keeps the logs, screenshots and saves under $PIGMENT_PACKAGES_DIR or a fresh
# /tmp folder; the pristine root is kept in build-packages/ for later runs.
set -uo pipefail

PACKAGES_HERE=$(cd "$(dirname "$0")" && pwd)
E2E_HERE=$(cd "$PACKAGES_HERE/../e2e" && pwd)
ROOT=$(cd "$PACKAGES_HERE/../.." && pwd)
for tool in lintian dpkg-deb objdump desktop-file-validate Xvfb openbox xdotool import python3; do
  command -v "$tool" >/dev/null || { echo "packages: $tool is missing (scripts/install-deps.sh test installs it)" >&2; exit 2; }
done
WORK=${PIGMENT_PACKAGES_DIR:-$(mktemp -d /tmp/pigment-packages.XXXXXX)}
mkdir -p "$WORK"

# shellcheck source=tests/e2e/display.sh
source "$E2E_HERE/display.sh"
# shellcheck source=tests/packages/roots.sh
source "$PACKAGES_HERE/roots.sh"
PRISTINE=$ROOT/build-packages/pristine-$(root_codename).tar
export PACKAGES_HERE E2E_HERE ROOT WORK PRISTINE
# Whatever a check left mounted under the work folder goes before the display.
unmount_leftovers() {
  local target
  while read -r _ target _; do
    case "$target" in "$WORK"/*) umount -l "$target" 2>/dev/null || true ;; esac
  done < <(tac /proc/self/mounts)
}
trap 'unmount_leftovers; stop_display' EXIT
trap 'exit 130' INT TERM

if [ $# -gt 0 ]; then
  names=("$@")
else
  mapfile -t names < <(grep -o '^check_[a-z0-9_]*' "$PACKAGES_HERE/checks.sh" | sed 's/^check_//')
fi

# The fresh roots need a display, the right to mount and a pristine root.
roots_note=""
for name in "${names[@]}"; do
  [[ "$name" == *_in_a_fresh_root ]] || continue
  if ! why=$(roots_possible); then
    roots_note="no fresh roots here: $why"
  elif ! start_display 1920x1080 "$WORK"; then
    roots_note="no fresh roots: the X server did not start"
  else
    echo "  making the pristine root (once: $PRISTINE)"
    start=$(date +%s)
    if why=$(make_pristine "$PRISTINE" "$WORK/debootstrap.log"); then
      echo "    figure: pristine root ready in $(($(date +%s) - start)) s"
    else
      roots_note="no fresh roots: $why"
    fi
  fi
  break
done
export DISPLAY="${DISPLAY:-}" ROOTS_NOTE="$roots_note"

kCheckSeconds=1800
passed=0
failed=0
skipped=0
suite_start=$(date +%s)
# shellcheck source=tests/e2e/suite.sh
source "$E2E_HERE/suite.sh"
for name in "${names[@]}"; do
  # Making the packages from nothing takes a few minutes; a check that cannot
  # be run here (status 77) says why.
  status=0
  run_scenario "$kCheckSeconds" "$WORK/$name" "check_$name" \
    "$E2E_HERE/lib.sh" "$PACKAGES_HERE/roots.sh" "$PACKAGES_HERE/checks.sh" || status=$?
  case $status in
    0) passed=$((passed + 1)) ;;
    77) skipped=$((skipped + 1)) ;;
    *) failed=$((failed + 1)) ;;
  esac
done
echo "packages: took $(($(date +%s) - suite_start)) s; logs in $WORK"
echo "packages: $passed passed, $failed failed, $skipped skipped"
[ $failed -eq 0 ] || exit 1
# Skipped checks are no failure, but ./test.sh says they did not run.
[ $skipped -eq 0 ] || exit 77
