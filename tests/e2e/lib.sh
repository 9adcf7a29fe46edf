# The player's hands and eyes for the end-to-end scenarios: starting the real
# game from its own directory, finding its window, keys and mouse through X,
# screenshots, the save file, process status and CPU time.
# Sourced by run.sh into each scenario's own bash, which runs with set -e, so
# the first failed step ends the scenario with its message.
# shellcheck shell=bash
# Several variables set here are read only by scenarios.sh.
# shellcheck disable=SC2034

TOOL="$E2E_HERE/e2e_tool.py"
# The system's own interpreter: it starts in a tenth of the time a wrapper takes.
PYTHON=/usr/bin/python3
[ -x "$PYTHON" ] || PYTHON=python3
SCALE=3  # a 1920-pixel-wide screen: 1920 / 481
export SCALE

# Where the window's client area must be: centred on the 1920x1080 screen.
WANT_X=$(((1920 - 480 * SCALE) / 2))
WANT_Y=$(((1080 - 270 * SCALE) / 2))

GAME_PID=""
OTHER_PIDS=()  # further copies of the game a scenario started
SHOT_INDEX=0
# A command the game is started through (another user, another mount
# namespace); none by default.
GAME_RUNNER=()

say() { echo "    $*"; }

# Prints the message and the path of a fresh screenshot, then ends the scenario.
fail() {
  local png
  png=$("$PYTHON" "$TOOL" shot "$SCENARIO_DIR/failure" 2>/dev/null || echo "(no screenshot)")
  echo "    FAILED: $*"
  echo "    screenshot: $png"
  [ -f "$SCENARIO_DIR/stderr" ] && [ -s "$SCENARIO_DIR/stderr" ] && echo "    game's stderr: $(head -c 400 "$SCENARIO_DIR/stderr")"
  exit 1
}

# ---- the game's directory and save ----------------------------------------

# A fresh copy of the game in its own directory, so each scenario starts from a
# known save and none touches build/save.
install_game() {
  GAME_DIR="$SCENARIO_DIR/game"
  mkdir -p "$GAME_DIR"
  cp "$BINARY" "$GAME_DIR/pigmentburgh"
  SAVE="$GAME_DIR/save"
}

# make_save JSON, or make_save - with the JSON on standard input (a large world).
make_save() { "$PYTHON" "$TOOL" make-save "$SAVE" "$1"; }
read_save() { "$PYTHON" "$TOOL" read-save "$SAVE"; }
# save_field EXPR: a Python expression over the parsed save `s`, e.g. "s['money'][0]".
save_field() { "$PYTHON" -c "import json,sys; s=json.load(sys.stdin); print($1)" <<<"$(read_save)"; }

# ---- starting, finding and ending the game ------------------------------------

# start_game [DIR]: starts the installed game from DIR (default: a directory
# that is not its own), with the X11 driver named so that SDL can never fall
# back to a driver that shows nothing. Waits for its window, focused.
start_game() {
  launch_game "${1:-$SCENARIO_DIR}"
  find_window
}

# launch_game [DIR]: starts the game as start_game does, without waiting for
# anything.
launch_game() {
  local from="${1:-$SCENARIO_DIR}"
  (cd "$from" && exec "${GAME_RUNNER[@]}" env SDL_VIDEODRIVER=x11 "$GAME_DIR/pigmentburgh" \
    >"$SCENARIO_DIR/stdout" 2>"$SCENARIO_DIR/stderr") &
  GAME_PID=$!
}

# start_shifted_game: starts the installed game like start_game, with the test
# clock shift preloaded (libclockshift.so, built beside the game under test),
# at no shift; shift_clock MILLIS then moves the game's monotonic clock.
start_shifted_game() {
  local lib
  lib="$(dirname "$BINARY")/libclockshift.so"
  [ -f "$lib" ] || fail "no clock shift at $lib (it is built with the tests)"
  CLOCK_SHIFT_FILE="$SCENARIO_DIR/clock-shift"
  shift_clock 0
  (cd "$SCENARIO_DIR" && exec env SDL_VIDEODRIVER=x11 LD_PRELOAD="$lib" PIGMENT_CLOCK_SHIFT_FILE="$CLOCK_SHIFT_FILE" \
    "$GAME_DIR/pigmentburgh" >"$SCENARIO_DIR/stdout" 2>"$SCENARIO_DIR/stderr") &
  GAME_PID=$!
  find_window
}

# The shift is replaced by a rename, so the game never reads half a number;
# it sees the new one within 20 ms.
shift_clock() {
  echo "$1" >"$CLOCK_SHIFT_FILE.new"
  mv "$CLOCK_SHIFT_FILE.new" "$CLOCK_SHIFT_FILE"
  sleep 0.1
}

# The game's window as the player sees it (mapped), or nothing.
game_window() {
  xdotool search --all --onlyvisible --pid "$GAME_PID" --name '^PIGMENTBURGH$' 2>/dev/null | head -1 || true
}

# Waits until the game's window is there, has the keyboard focus and holds
# still: the game places it once the window manager has framed it. A window
# that goes away meanwhile, or a search that dies of an X error as another
# window goes, is searched for again until the bound.
find_window() {
  local last="" now same=0
  WIN=""
  for _ in $(seq 300); do
    game_running || fail "the game ended before its window appeared (see its stderr)"
    WIN=$(game_window)
    if [ -n "$WIN" ] && [ "$(xdotool getactivewindow 2>/dev/null)" != "$WIN" ]; then
      xdotool windowactivate "$WIN" 2>/dev/null || true
    fi
    if [ -n "$WIN" ] && [ "$(xdotool getactivewindow 2>/dev/null)" = "$WIN" ] && read_geometry; then
      now="$WIN $WIN_X $WIN_Y $WIN_W $WIN_H"
      if [ "$now" = "$last" ]; then same=$((same + 1)); else same=0; fi
      [ "$same" -ge 3 ] && return 0
      last=$now
    else
      same=0
      last=""
    fi
    sleep 0.05
  done
  fail "no focused window titled PIGMENTBURGH held still within 15 s (last seen: ${last:-none})"
}

# The client area's place and size; false when the window is gone.
read_geometry() {
  local info
  info=$(xwininfo -id "$WIN" 2>/dev/null) || return 1
  WIN_X=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
  WIN_Y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
  WIN_W=$(awk '/^ *Width:/ {print $2}' <<<"$info")
  WIN_H=$(awk '/^ *Height:/ {print $2}' <<<"$info")
  export WIN_X WIN_Y
}

game_running() {
  local state
  state=$(awk '{print $3}' "/proc/$GAME_PID/stat" 2>/dev/null) || return 1
  [ -n "$state" ] && [ "$state" != Z ]
}

# wait_exit SECONDS: waits for the game to end; sets EXIT_STATUS and EXIT_MILLIS
# (how long it took).
wait_exit() {
  local limit_ms=$(($(awk "BEGIN {print int($1 * 1000)}"))) start now
  start=$(date +%s%3N)
  while game_running; do
    now=$(date +%s%3N)
    [ $((now - start)) -le "$limit_ms" ] || fail "the game was still running $1 s later"
    sleep 0.01
  done
  EXIT_MILLIS=$(($(date +%s%3N) - start))
  EXIT_STATUS=0
  wait "$GAME_PID" || EXIT_STATUS=$?
  GAME_PID=""
}

expect_exit() {  # expect_exit STATUS SECONDS
  wait_exit "$2"
  [ "$EXIT_STATUS" -eq "$1" ] || fail "the game ended with status $EXIT_STATUS, expected $1"
}

stop_leftover_game() {
  if [ -n "$GAME_PID" ] && game_running; then kill -KILL "$GAME_PID" 2>/dev/null || true; fi
  local pid
  for pid in "${OTHER_PIDS[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
}

# ---- message boxes ----------------------------------------------------------

# wait_message_box: waits up to 10 s for a message box of the game's, a window
# titled PIGMENTBURGH that, unlike the game's own window, has no class; sets BOX.
wait_message_box() {
  local i
  BOX=""
  for i in $(seq 200); do
    # awk reads to the end: a reader that stops early would break the pipe.
    BOX=$(xwininfo -root -tree 2>/dev/null | awk '/"PIGMENTBURGH": \(\)/ && !found {print $1; found = 1}') || true
    [ -n "$BOX" ] && return 0
    sleep 0.05
  done
  fail "no message box appeared within 10 s"
}

# dismiss_message_box: presses the box's button with Return, as a player
# would, and waits until the box has gone.
dismiss_message_box() {
  local i
  xdotool windowactivate --sync "$BOX" 2>/dev/null || true
  xdotool key Return
  for i in $(seq 100); do
    xwininfo -id "$BOX" >/dev/null 2>&1 || return 0
    sleep 0.05
  done
  fail "the message box was still there after Return"
}

# CPU time the game has used so far, in clock ticks (user + system).
cpu_ticks() { awk '{print $14 + $15}' "/proc/$GAME_PID/stat"; }
# The game's CPU use over the next $1 seconds, in thousandths of one core.
cpu_permille() {
  local before after
  before=$(cpu_ticks); sleep "$1"; after=$(cpu_ticks)
  echo $(( (after - before) * 1000 / CLOCK_TICKS / $1 ))
}
# Thousandths as a percentage with one decimal: 25 -> 2.5
permille_text() { echo "$(($1 / 10)).$(($1 % 10))"; }
# expect_not_spinning SECONDS WHAT: the game's CPU use over that many
# seconds, said as a figure. A game that spins instead of waiting for the
# display or an event takes a whole core, which fails; anything below half a
# core is a figure for a person to read, not a fault: the machine's load makes
# it vary.
expect_not_spinning() {
  local used
  used=$(cpu_permille "$1")
  say "figure: CPU $2: $(permille_text "$used")% of a core"
  [ "$used" -lt 500 ] || fail "$2, the game used $(permille_text "$used")% of a core"
}

CLOCK_TICKS=$(getconf CLK_TCK)

# expect_steps_kept_the_clock STARTED SHOWN QUIT ENDED: the world saved by a
# game started at STARTED (ms), whose window showed at SHOWN, told to quit at
# QUIT and ended at ENDED, advanced as many steps as the wall clock allows:
# one every 5 ms. The save began with one level-1 emitter at (10, 10) facing
# right with no charge, whose charge counts the steps: after n steps its
# target holds n / 1000 units and its charge is n mod 1000.
expect_steps_kept_the_clock() {
  local started=$1 shown=$2 quit=$3 ended=$4 units charge steps
  units=$(save_field "[v for x, y, c, v in s['cells'] if (x, y, c) == (11, 10, 0)] or [0]")
  units=${units//[^0-9]/}
  charge=$(save_field "s['generators'][0][4]")
  steps=$((units * 1000 + charge))
  local least=$(((quit - shown) / 5 - 20)) most=$(((ended - started) / 5 + 2))
  say "figure: $steps steps in $((ended - started)) ms of wall clock (between $least and $most expected)"
  { [ "$steps" -ge "$least" ] && [ "$steps" -le "$most" ]; } ||
    fail "the world advanced $steps steps; the wall clock says between $least and $most"
}

# ---- eyes -------------------------------------------------------------------

# wait_for [-t SECONDS] CONDITION...: polls screenshots until the condition holds
# (see e2e_tool.py for the conditions).
wait_for() {
  local timeout=5
  if [ "$1" = -t ]; then timeout=$2; shift 2; fi
  SHOT_INDEX=$((SHOT_INDEX + 1))
  "$PYTHON" "$TOOL" wait "$SCENARIO_DIR/shot-$SHOT_INDEX" "$timeout" "$@" || fail "the game did not show it"
}

# screenshot NAME: keeps a PNG for a person to look at; prints its path.
screenshot() { "$PYTHON" "$TOOL" shot "$SCENARIO_DIR/$1"; }

# ---- hands ------------------------------------------------------------------

# point VX VY: the pointer to the middle of virtual pixel (VX, VY).
point() { xdotool mousemove $((WIN_X + SCALE * $1 + 1)) $((WIN_Y + SCALE * $2 + 1)); }
# point_cell X Y: the pointer into the middle of cell (X, Y).
point_cell() { point $((8 * $1 + 4)) $((8 * $2 + 4)); }
# Parks the pointer on the status bar, away from every cell.
park_pointer() { point 300 268; }

key() { xdotool key "$@"; }
# A key the game reads as held must stay down for some frames: xdotool key
# presses and releases within one.
hold_key() {
  xdotool keydown "$1"
  sleep 0.3
  xdotool keyup "$1"
}
click() { xdotool click "$1"; }  # X buttons: 1 left, 3 right

# Leaves the help screen with Enter and waits for the playfield. Cell (0, 0)
# must be empty in the world played.
leave_help() {
  park_pointer
  key Return
  wait_for pixel 1 1 128 128 128
}

# ---- purchases and full screen, for every suite that plays the game -------------

# buy_red_at X Y: buys a red emitter on cell (X, Y) in play, waiting until it
# is drawn.
buy_red_at() {
  point_cell "$1" "$2"
  click 1
  wait_for sprite $((8 * $1)) $((8 * $2)) up red
}

# The generators a save holds, as (x, y) pairs.
SAVED_CELLS="[tuple(g[:2]) for g in s['generators']]"

# await_window_at WIDTH HEIGHT X Y: waits until the game's client area is
# WIDTHxHEIGHT at (X, Y) on the screen, and reads it.
await_window_at() {
  local want="$1 $2 $3 $4"
  for _ in $(seq 100); do
    read_geometry && [ "$WIN_W $WIN_H $WIN_X $WIN_Y" = "$want" ] && return 0
    sleep 0.05
  done
  fail "the window is ${WIN_W}x$WIN_H at ($WIN_X, $WIN_Y), expected ${1}x$2 at ($3, $4)"
}

# in_full_screen WIDTH HEIGHT SCALE: the window covers the whole WIDTHxHEIGHT
# screen as full screen; from now on virtual pixels are read on the canvas
# at SCALE, centred on it. The pointer, which keeps its place in the window
# (SDL moves it there) and so lands on another cell, is parked again.
in_full_screen() {
  await_window_at "$1" "$2" 0 0
  xprop -id "$WIN" _NET_WM_STATE | grep -q _NET_WM_STATE_FULLSCREEN || fail "the window is not full screen"
  SCALE=$3
  WIN_X=$((($1 - 480 * SCALE) / 2))
  WIN_Y=$((($2 - 270 * SCALE) / 2))
  export SCALE WIN_X WIN_Y
  park_pointer
}

# in_window SCALE: the window is back, framed, where it was at start-up
# ($WANT_X, $WANT_Y) at SCALE.
in_window() {
  SCALE=$1
  export SCALE
  await_window_at $((480 * SCALE)) $((270 * SCALE)) "$WANT_X" "$WANT_Y"
  ! xprop -id "$WIN" _NET_WM_STATE | grep -q _NET_WM_STATE_FULLSCREEN || fail "the window is still full screen"
}
