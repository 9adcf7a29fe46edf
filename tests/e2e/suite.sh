# Running the scenarios of a layer (tests/e2e, tests/windows, tests/packages):
# each in a bash of its own with set -e, so that its first failed step ends it,
# within a bound of time, its output kept in its own folder.
# shellcheck shell=bash

# run_scenario SECONDS DIR FUNCTION FILE...: runs FUNCTION in a bash that has
# sourced the FILEs, with SCENARIO_DIR=DIR and its output in DIR/log, ended
# after SECONDS; a game or display it left is stopped. Says PASS with its
# figures and notes, SKIP with its first note (status 77: it cannot be played
# on this machine) or FAIL with its log. Returns 0, 77 or 1 to count it.
run_scenario() {
  local seconds=$1 dir=$2 function=$3 start status took
  shift 3
  mkdir -p "$dir"
  start=$(date +%s%3N)
  # shellcheck disable=SC2016  # expanded by the scenario's own bash
  SCENARIO_DIR="$dir" timeout --kill-after=10 "$seconds" bash -c '
    set -euo pipefail
    scenario=$1
    shift
    for file in "$@"; do
      # shellcheck disable=SC1090
      source "$file"
    done
    cleanup() {
      if declare -F stop_leftover_game >/dev/null; then stop_leftover_game; fi
      if declare -F stop_display >/dev/null; then stop_display; fi
    }
    trap cleanup EXIT
    "$scenario"
  ' _ "$function" "$@" >"$dir/log" 2>&1
  status=$?
  took=$(($(date +%s%3N) - start))
  # Raw screens (baselines) are large; the PNGs stay for people to look at. A
  # root left behind is not searched.
  find "$dir" -xdev -name '*.ppm' -delete
  local name=${function#*_}
  if [ $status -eq 0 ]; then
    printf '  PASS %-44s %6d ms\n' "$name" "$took"
    grep '^    \(figure\|note\):' "$dir/log" || true
    return 0
  elif [ $status -eq 77 ]; then
    printf '  SKIP %-44s %s\n' "$name" "$(grep '^    note:' "$dir/log" | head -n 1 | sed 's/^    note: //')"
    return 77
  fi
  printf '  FAIL %-44s %6d ms\n' "$name" "$took"
  sed 's/^/      /' "$dir/log"
  return 1
}
