#!/usr/bin/env bash
# The game played as a player would: the real executable in a real X window
# (Xvfb, 1920x1080, with a small window manager), driven by X input and
# checked by screenshots and by the save file it leaves.
# Usage: tests/e2e/run.sh path/to/pigmentburgh [scenario-name ...]
# Keeps the scenario directories (screenshots, save files, the game's output)
# under $PIGMENT_E2E_DIR or a fresh /tmp directory, and names them on failure.
set -uo pipefail

E2E_HERE=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 1 ] || { echo "usage: $0 path/to/pigmentburgh [scenario ...]" >&2; exit 2; }
BINARY=$(realpath "$1")
shift
[ -x "$BINARY" ] || { echo "e2e: no executable game at $BINARY" >&2; exit 2; }
for tool in Xvfb openbox xdotool xwininfo xprop import convert python3; do
  command -v "$tool" >/dev/null || { echo "e2e: $tool is missing (scripts/install-deps.sh test installs it)" >&2; exit 2; }
done

E2E_ROOT=${PIGMENT_E2E_DIR:-$(mktemp -d /tmp/pigment-e2e.XXXXXX)}
mkdir -p "$E2E_ROOT"
export E2E_HERE E2E_ROOT BINARY

# shellcheck source=tests/e2e/display.sh
source "$E2E_HERE/display.sh"
trap stop_display EXIT
trap 'exit 130' INT TERM

start_display 1920x1080 "$E2E_ROOT" || exit 2

if [ $# -gt 0 ]; then
  names=("$@")
else
  # In the order they are written in scenarios.sh.
  mapfile -t names < <(grep -o '^scenario_[a-z0-9_]*' "$E2E_HERE/scenarios.sh" | sed 's/^scenario_//')
fi

# shellcheck source=tests/e2e/suite.sh
source "$E2E_HERE/suite.sh"
passed=0
failed=0
suite_start=$(date +%s%3N)
for name in "${names[@]}"; do
  if run_scenario 300 "$E2E_ROOT/$name" "scenario_$name" \
    "$E2E_HERE/display.sh" "$E2E_HERE/lib.sh" "$E2E_HERE/scenarios.sh"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
  fi
done
echo "e2e: suite took $(( $(date +%s%3N) - suite_start )) ms; scenario directories in $E2E_ROOT"
echo "e2e: $passed passed, $failed failed"
[ $failed -eq 0 ]
