# The end-to-end scenarios, run in this order by run.sh, each in its own bash
# with lib.sh loaded and set -e. Every scenario starts from a save it writes
# itself, so the world it plays is known; cell (0, 0) stays empty in all of
# them, which leave_help relies on.
# shellcheck shell=bash
# Variables such as GAME_DIR and SAVE are set by lib.sh's helpers.
# shellcheck disable=SC2153

# A world with nothing in it: grey field, grid lines, no generators.
EMPTY_WORLD='{"money": [0, 0, 0]}'

# Virtual pixel inside cell (x, y), off its hover outline.
cell_px() { echo $((8 * $1 + 3)) $((8 * $2 + 3)); }

scenario_window_frame_and_escape() {
  install_game
  make_save "$EMPTY_WORLD"
  start_game
  { [ "$WIN_W" -eq 1440 ] && [ "$WIN_H" -eq 810 ]; } || fail "client area ${WIN_W}x${WIN_H}, expected 1440x810"
  { [ "$WIN_X" -eq "$WANT_X" ] && [ "$WIN_Y" -eq "$WANT_Y" ]; } ||
    fail "client area at ($WIN_X, $WIN_Y), expected centred at ($WANT_X, $WANT_Y)"
  wait_for help-screen
  say "note: help screen at start-up: $(screenshot help)"

  leave_help
  # Every window pixel of the field: grey cells, dark lines along each cell's
  # top and left edges, every virtual pixel an exact 3x3 block.
  wait_for empty-field
  # The pointer mark over the status bar, and no hover outline in the field.
  wait_for pixel 300 268 255 255 255
  wait_for pixel 301 268 255 255 255
  wait_for pixel 300 269 255 255 255
  wait_for pixel 301 269 0 0 0
  say "note: empty field: $(screenshot field)"

  key Escape
  expect_exit 0 1
  say "figure: Escape to exit: $EXIT_MILLIS ms"
  [ "$(save_field "s['size']")" -eq 5418 ] || fail "the save of an empty world is not 5418 bytes"
}

# expect_framed_on_screen WIDTH HEIGHT: the client area is 480x270 at $SCALE,
# centred on the screen, and the window manager's frame around it is wholly
# on the screen.
expect_framed_on_screen() {
  local width=$1 height=$2 left right top bottom
  read -r left right top bottom <<<"$(xprop -id "$WIN" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')"
  [ -n "$bottom" ] || fail "the window manager reported no frame"
  { [ "$WIN_W" -eq $((480 * SCALE)) ] && [ "$WIN_H" -eq $((270 * SCALE)) ]; } ||
    fail "on ${width}x$height: client area ${WIN_W}x$WIN_H, expected scale $SCALE"
  { [ $((WIN_X - left)) -ge 0 ] && [ $((WIN_Y - top)) -ge 0 ] &&
    [ $((WIN_X + WIN_W + right)) -le "$width" ] && [ $((WIN_Y + WIN_H + bottom)) -le "$height" ]; } ||
    fail "on ${width}x$height: the framed window leaves the screen: client at ($WIN_X, $WIN_Y), frame $left $right $top $bottom"
  { [ "$WIN_X" -eq $(((width - WIN_W) / 2)) ] && [ "$WIN_Y" -eq $(((height - WIN_H) / 2)) ]; } ||
    fail "on ${width}x$height: client area at ($WIN_X, $WIN_Y), not centred"
}

# Displays of several shapes, each a fresh X server with the window manager
# for the length of its check: the largest scale whose framed window fits,
# centred, every virtual pixel a sharp block.
scenario_window_fits_every_display() {
  install_game
  make_save "$EMPTY_WORLD"
  local suite_display=$DISPLAY shape size
  for shape in 2560x1080:3 3440x1440:5 3840x1080:3 1920x1080:3; do
    size=${shape%:*}
    SCALE=${shape#*:}
    start_display "$size" "$SCENARIO_DIR" || fail "no X server of $size"
    start_game
    expect_framed_on_screen "${size%x*}" "${size#*x}"
    wait_for help-screen
    leave_help
    wait_for empty-field
    say "note: on $size the client area is ${WIN_W}x$WIN_H at ($WIN_X, $WIN_Y): $(screenshot "field-$size")"
    key Escape
    expect_exit 0 2
    stop_display
    DISPLAY=$suite_display
  done
}

scenario_any_working_directory_restores_the_world() {
  install_game
  # No generators, so nothing changes while it runs: the save must come back
  # byte for byte.
  make_save '{"money": [12, -3, 40000], "cells": [[5, 5, 0, 200], [59, 29, 2, 1], [30, 10, 1, 77]]}'
  cp "$SAVE" "$SCENARIO_DIR/save.before"
  local elsewhere="$SCENARIO_DIR/elsewhere"
  mkdir -p "$elsewhere"
  local from
  for from in "$elsewhere" /; do
    start_game "$from"
    leave_help
    read -r px py <<<"$(cell_px 5 5)"
    wait_for pixel "$px" "$py" 200 0 0
    key Escape
    expect_exit 0 2
    cmp -s "$SAVE" "$SCENARIO_DIR/save.before" || fail "the world saved after a run from $from differs from the one loaded"
  done
  [ -z "$(ls -A "$elsewhere")" ] || fail "the game wrote into the directory it was started from: $(ls -A "$elsewhere")"
}

scenario_no_display_ends_with_a_message() {
  install_game
  make_save '{"money": [1, 2, 3], "cells": [[4, 4, 1, 9]]}'
  cp "$SAVE" "$SCENARIO_DIR/save.before"
  local n=200 driver
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  # Unnamed driver: SDL tries everything it has; named: only X11.
  for driver in "" x11; do
    local choice=(-u SDL_VIDEODRIVER)
    [ -n "$driver" ] && choice=("SDL_VIDEODRIVER=$driver")
    (cd "$GAME_DIR" && exec env -u WAYLAND_DISPLAY "${choice[@]}" DISPLAY=":$n" ./pigmentburgh \
      >"$SCENARIO_DIR/stdout" 2>"$SCENARIO_DIR/stderr") &
    GAME_PID=$!
    expect_exit 1 5
    # (Libraries under SDL may add lines of their own.)
    [ "$(grep -c '^PIGMENTBURGH: ' "$SCENARIO_DIR/stderr")" -eq 1 ] ||
      fail "expected one line of the game's on standard error, got: $(cat "$SCENARIO_DIR/stderr")"
    say "note: with SDL_VIDEODRIVER='${driver}': $(grep '^PIGMENTBURGH: ' "$SCENARIO_DIR/stderr")"
    cmp -s "$SAVE" "$SCENARIO_DIR/save.before" || fail "the save changed although the game never ran"
  done
}

# Minimises the window and waits until the window manager says it is iconic.
minimise() {
  xdotool windowminimize "$WIN"
  local i
  for i in $(seq 100); do
    xprop -id "$WIN" WM_STATE 2>/dev/null | grep -q Iconic && break
    sleep 0.05
  done
  xprop -id "$WIN" WM_STATE | grep -q Iconic || fail "the window did not minimise"
  sleep 0.2  # the game learns of it with its next pump
}

# expect_idle_minimised WHERE SECONDS: minimises the game and expects it not
# to spin over that many seconds (expect_not_spinning), its CPU a figure.
expect_idle_minimised() {
  minimise
  expect_not_spinning "$2" "minimised $1"
}

scenario_minimised_sleeps_and_keeps_time() {
  install_game
  # A level-1 emitter's charge counts steps (expect_steps_kept_the_clock).
  make_save '{"generators": [[10, 10, 0, 1, 0, 1]]}'
  local started
  started=$(date +%s%3N)
  start_game
  local shown
  shown=$(date +%s%3N)
  wait_for help-screen
  # A game left open costs little: an unchanged frame is not shown again.
  expect_not_spinning 2 "on the help screen"
  # The help screen, minimised, must not spin either.
  expect_idle_minimised "on the help screen" 2
  xdotool windowactivate --sync "$WIN"
  wait_for help-screen
  leave_help
  expect_not_spinning 2 "in play"
  expect_idle_minimised "in play" 3

  xdotool windowactivate --sync "$WIN"
  wait_for pixel 1 1 128 128 128
  local quit
  quit=$(date +%s%3N)
  key Escape
  expect_exit 0 2
  local ended
  ended=$(date +%s%3N)
  expect_steps_kept_the_clock "$started" "$shown" "$quit" "$ended"
}

scenario_help_screen_escape_and_close_requests() {
  install_game
  make_save "$EMPTY_WORLD"
  start_game
  wait_for help-screen
  # Escape, held as a player holds it, closes the help screen but not the game.
  hold_key Escape
  wait_for pixel 1 1 128 128 128
  game_running || fail "Escape on the help screen ended the game"
  key Return
  wait_for help-screen
  # A close request (the window manager's close shortcut sends WM_DELETE_WINDOW)
  # while the help screen is open only closes the screen...
  key alt+F4
  wait_for pixel 1 1 128 128 128
  game_running || fail "a close request on the help screen ended the game"
  # ...and a second one, in play, ends the game and saves.
  rm -f "$SAVE"
  key alt+F4
  expect_exit 0 2
  [ -f "$SAVE" ] || fail "no save after a close request in play"
}

# The system's requests to end the game (a logout's SIGTERM, Ctrl+C, a closed
# terminal's SIGHUP) save and quit from any screen, unlike a close request.
scenario_end_signals_save_and_quit_from_any_screen() {
  install_game
  local signal
  for signal in TERM INT HUP; do
    make_save '{"money": [100, 0, 0]}'
    start_game
    wait_for help-screen
    kill "-$signal" "$GAME_PID"
    expect_exit 0 1
    say "figure: SIG$signal on the help screen to exit: $EXIT_MILLIS ms"
    start_game
    leave_help
    buy_red_at 7 9
    kill "-$signal" "$GAME_PID"
    expect_exit 0 1
    [ "$(save_field "$SAVED_CELLS")" = "[(7, 9)]" ] || fail "SIG$signal in play did not keep the purchase"
  done
}

# A display that goes away (a logout, a display server that crashed or was
# stopped) leaves a saved world, one line saying so, and status 1.
scenario_losing_the_display_saves_first() {
  install_game
  local suite_display=$DISPLAY renderer line stopped probe
  # The window's own pixels (what a software renderer gets) and SDL's OpenGL
  # renderer, which works on the dead connection inside the same call.
  for renderer in "" opengl; do
    make_save '{"money": [100, 0, 0]}'
    start_display 1920x1080 "$SCENARIO_DIR" || fail "no X server of our own"
    GAME_RUNNER=(env "SDL_RENDER_DRIVER=$renderer")
    [ -n "$renderer" ] || GAME_RUNNER=(env -u SDL_RENDER_DRIVER)
    start_game
    leave_help
    buy_red_at 3 4
    buy_red_at 12 4
    # Events the game has not read yet when the connection breaks: changes of
    # the desktop's own properties, sent while the game is held, are still
    # queued when it reads the end of the connection.
    kill -STOP "$GAME_PID"
    for probe in 1 2 3 4 5 6 7 8; do xprop -root -f _PIGMENT_PROBE 8s -set _PIGMENT_PROBE "$probe"; done
    stopped=$(date +%s%3N)
    stop_display
    kill -CONT "$GAME_PID"
    DISPLAY=$suite_display
    expect_exit 1 3
    say "figure: display stopped to exit (${renderer:-window pixels}): $(($(date +%s%3N) - stopped)) ms"
    line=$(grep '^PIGMENTBURGH: ' "$SCENARIO_DIR/stderr") || fail "nothing said on standard error"
    [ "$line" = "PIGMENTBURGH: lost the connection to the display; the game was saved to \"$SAVE\"" ] ||
      fail "standard error: $(cat "$SCENARIO_DIR/stderr")"
    [ "$(save_field "$SAVED_CELLS")" = "[(3, 4), (12, 4)]" ] || fail "the purchases were not saved"
  done
  GAME_RUNNER=()
}

# kill -9 (the OOM killer, a power cut) after more than a minute of play: the
# autosave holds the purchases made at the start, and the save is whole.
scenario_kill_after_a_minute_keeps_the_autosave() {
  install_game
  make_save '{"money": [100, 0, 0]}'
  cp "$SAVE" "$SCENARIO_DIR/save.before"
  start_game
  local started
  started=$(date +%s%3N)
  leave_help
  buy_red_at 20 20
  local waited=0
  while cmp -s "$SAVE" "$SCENARIO_DIR/save.before"; do
    [ $waited -lt 700 ] || fail "no autosave within 70 s of play"
    sleep 0.1
    waited=$((waited + 1))
  done
  say "figure: first autosave $(($(date +%s%3N) - started)) ms after the start"
  # More than a minute of play, then the kill.
  while [ $(($(date +%s%3N) - started)) -lt 65000 ]; do sleep 0.5; done
  game_running || fail "the game ended by itself"
  kill -KILL "$GAME_PID"
  wait_exit 2
  [ "$(save_field "$SAVED_CELLS")" = "[(20, 20)]" ] || fail "the autosave did not hold the purchase"
  [ "$(save_field "s['size'] == 5418 + 8 * sum(s['counts']) == 5418 + 8 * len(s['generators'])")" = True ] ||
    fail "the autosave is not a whole world: $(read_save)"
}

scenario_select_by_both_keys_and_harvest() {
  install_game
  make_save '{"cells": [[5, 5, 0, 7], [5, 5, 2, 3], [6, 5, 1, 4]]}'
  start_game
  leave_help
  # Over a free cell the status bar previews the next purchase: the selected
  # facing's sprite in the selected colour.
  point_cell 20 20
  wait_for sprite 8 242 up red
  local pair
  for pair in "d right" "s down" "a left" "w up" "Right right" "Down down" "Left left" "Up up" "e extractor"; do
    read -r k facing <<<"$pair"
    key "$k"
    wait_for sprite 8 242 "$facing" red
  done
  for pair in "x green" "c blue" "z red" "g green" "b blue" "r red"; do
    read -r k colour <<<"$pair"
    key "$k"
    wait_for sprite 8 242 extractor "$colour"
  done
  # Harvest: hold the right button over the cell until it is empty.
  point_cell 5 5
  xdotool mousedown 3
  read -r px py <<<"$(cell_px 5 5)"
  wait_for pixel "$px" "$py" 128 128 128
  xdotool mouseup 3
  read -r px py <<<"$(cell_px 6 5)"
  wait_for pixel "$px" "$py" 0 4 0  # the neighbour is untouched
  key Escape
  expect_exit 0 2
  [ "$(save_field "s['money']")" = "[7, 0, 3]" ] || fail "balances after the harvest: $(save_field "s['money']")"
  [ "$(save_field "s['cells']")" = "[[6, 5, 1, 4]]" ] || fail "cells after the harvest: $(save_field "s['cells']")"
}

# The upgrade line of the status bar, without the frame rate and balances.
ACTION_LINE=(16 241 384 9)

scenario_buy_upgrade_and_sell() {
  install_game
  make_save '{"money": [200, 200, 200]}'
  start_game
  leave_help
  # A green left-facing generator at (20, 10).
  point_cell 20 10
  key x Left
  wait_for sprite 8 242 left green
  click 1
  wait_for sprite 160 80 left green
  grep -q $'^generator spawned\r$' "$SCENARIO_DIR/stdout" || fail "no \"generator spawned\" line on standard output"
  say "note: a green generator bought: $(screenshot bought)"
  # One click: one level (10). Left Shift held: as many as the balance allows.
  baseline=$(screenshot before-upgrade)
  click 1
  wait_for changed "${ACTION_LINE[@]}" "${baseline%.png}.ppm"
  xdotool keydown Shift_L
  sleep 0.15
  baseline=$(screenshot before-shift-upgrade)
  click 1
  wait_for changed "${ACTION_LINE[@]}" "${baseline%.png}.ppm"
  xdotool keyup Shift_L
  # A red extractor at (22, 10), sold again with Space.
  point_cell 22 10
  key r e
  wait_for sprite 8 242 extractor red
  click 1
  wait_for sprite 176 80 extractor red
  key space
  wait_for no-sprite 176 80
  [ "$(grep -c 'generator spawned' "$SCENARIO_DIR/stdout")" -eq 2 ] || fail "expected two \"generator spawned\" lines"
  key Escape
  expect_exit 0 2
  # Green: 200 - 5 (buy) - 10 (click) - 20 - 30 - 40 - 50 (Shift) = 45, level 6.
  # Red: bought for 5, refunded 5.
  [ "$(save_field "s['money']")" = "[200, 45, 200]" ] || fail "balances: $(save_field "s['money']")"
  [ "$(save_field "[g[:4] + g[5:] for g in s['generators']]")" = "[[20, 10, 1, 6, 3]]" ] ||
    fail "generators: $(save_field "s['generators']")"
  [ "$(save_field "s['counts']")" = "[0, 1, 0]" ] || fail "counts: $(save_field "s['counts']")"
}

scenario_emitter_feeds_its_neighbour() {
  install_game
  # A level-200 red emitter facing right: 40 units a second into (31, 15).
  make_save '{"generators": [[30, 15, 0, 200, 0, 1]]}'
  start_game
  leave_help
  read -r px py <<<"$(cell_px 31 15)"
  wait_for red-at-least "$px" "$py" 40
  wait_for red-at-least "$px" "$py" 120
  wait_for sprite 240 120 right red
  say "note: the emitter feeding its neighbour: $(screenshot feeding)"
  key Escape
  expect_exit 0 2
  local fed
  fed=$(save_field "[v for x, y, c, v in s['cells'] if (x, y, c) == (31, 15, 0)][0]")
  [ "$fed" -ge 120 ] || fail "the neighbour holds $fed red units"
}

scenario_input_storm_is_survived() {
  install_game
  make_save '{"cells": [[3, 3, 0, 9], [40, 20, 2, 5]]}'
  start_game
  leave_help
  # Clicks stay on the client area (on the desktop they would open the window
  # manager's menus); drags with the right button held leave it.
  local args=() i x y
  RANDOM=7
  for i in $(seq 300); do
    x=$((WIN_X + RANDOM % WIN_W))
    y=$((WIN_Y + RANDOM % WIN_H))
    args+=(mousemove "$x" "$y")
    case $((i % 8)) in
      0) args+=(click 1) ;;
      1) args+=(click --repeat 5 --delay 1 1) ;;
      2) args+=(click 2) ;;
      3) args+=(key --delay 0 w a s d e Up Down Left Right) ;;
      4) args+=(key --delay 0 r g b z x c space) ;;
      5) args+=(mousedown 3 mousemove $((WIN_X - 40)) $((y - 40)) mousemove "$x" "$y" mouseup 3) ;;
    esac
  done
  args+=(mousemove "$((WIN_X + 100))" "$((WIN_Y + 100))")
  xdotool "${args[@]}"
  game_running || fail "the game died in the storm"
  wait_for not-pixel 1 1 0 0 0  # still drawing the field
  key Escape
  expect_exit 0 2
  [ "$(save_field "s['size'] == 5418 + 8 * sum(s['counts']) == 5418 + 8 * len(s['generators'])")" = True ] ||
    fail "the save after the storm does not add up: $(read_save)"
}

# A busy world: generators of every colour and facing at work on coloured
# cells, the pointer on one of them. Its screenshot is the one a person looks
# at first (the README's picture is a crop of it).
scenario_a_world_in_play() {
  install_game
  make_save "$("$PYTHON" - <<'PY'
import json, random
random.seed(3)
cells = []
for _ in range(160):
    cells.append([random.randrange(60), random.randrange(1, 30), random.randrange(3), random.choice([1, 40, 90, 160, 255])])
gens = [[12, 8, 0, 40, 0, 1], [13, 8, 0, 1, 0, 4], [20, 14, 1, 120, 0, 2], [20, 15, 1, 3, 0, 4],
        [33, 20, 2, 250, 0, 3], [32, 20, 2, 2, 0, 4], [44, 6, 0, 7, 0, 0], [44, 5, 1, 900, 0, 0],
        [50, 24, 2, 60, 0, 1], [8, 25, 1, 15, 0, 3]]
for g in gens:
    cells = [c for c in cells if (c[0], c[1]) != (g[0], g[1]) or g[5] == 4]
print(json.dumps({"money": [1234, 560, 78], "cells": cells, "generators": gens}))
PY
)"
  start_game
  leave_help
  point_cell 20 14
  wait_for sprite 96 64 right red
  wait_for sprite 104 64 extractor red
  wait_for sprite 160 112 down green
  wait_for sprite 264 160 left blue
  wait_for sprite 352 48 up red
  wait_for sprite 8 242 down green  # the hovered generator in the status bar
  say "note: a world in play: $(screenshot play)"
  expect_not_spinning 2 "in play on a busy field"
  key Escape
  expect_exit 0 2
}

scenario_truncated_save_stops_with_status_255() {
  install_game
  make_save '{"money": [5, 5, 5], "generators": [[1, 1, 0, 1, 0, 0]]}'
  head -c 5420 "$SAVE" >"$SCENARIO_DIR/save.cut"
  cp "$SCENARIO_DIR/save.cut" "$SAVE"
  (cd "$SCENARIO_DIR" && exec env SDL_VIDEODRIVER=x11 "$GAME_DIR/pigmentburgh" >"$SCENARIO_DIR/stdout" 2>"$SCENARIO_DIR/stderr") &
  GAME_PID=$!
  expect_exit 255 5
  [ "$(cat "$SCENARIO_DIR/stderr")" = "Error reading from stream" ] ||
    fail "standard error: '$(cat "$SCENARIO_DIR/stderr")'"
  cmp -s "$SAVE" "$SCENARIO_DIR/save.cut" || fail "the truncated save was changed"
}

# buy_with_stdout MODE: buys a generator with standard output closed or a pipe
# nobody reads; the game goes on and saves it.
buy_with_stdout() {
  install_game
  make_save '{"money": [100, 0, 0]}'
  if [ "$1" = closed ]; then
    (cd "$SCENARIO_DIR" && exec env SDL_VIDEODRIVER=x11 "$GAME_DIR/pigmentburgh" >&- 2>"$SCENARIO_DIR/stderr") &
  else
    local fifo="$SCENARIO_DIR/stdout.fifo"
    mkfifo "$fifo"
    # The reader opens the pipe and goes away at once: every write breaks.
    (exec 3<"$fifo"; exec 3<&-) &
    (cd "$SCENARIO_DIR" && exec env SDL_VIDEODRIVER=x11 "$GAME_DIR/pigmentburgh" >"$fifo" 2>"$SCENARIO_DIR/stderr") &
  fi
  GAME_PID=$!
  find_window
  leave_help
  point_cell 12 12
  click 1
  wait_for sprite 96 96 up red
  point_cell 14 12
  click 1
  wait_for sprite 112 96 up red
  key Escape
  expect_exit 0 2
  [ "$(save_field "len(s['generators'])")" -eq 2 ] || fail "the generators were not saved"
}
scenario_closed_stdout_does_not_stop_the_game() { buy_with_stdout closed; }
scenario_broken_pipe_does_not_stop_the_game() { buy_with_stdout broken; }

# The taskbar and the window switcher show the game's own icon, and a
# launcher finds the window by the class it names.
scenario_window_carries_the_game_icon() {
  install_game
  make_save "$EMPTY_WORLD"
  start_game
  local dist="$E2E_HERE/../../dist" problem
  problem=$("$PYTHON" "$TOOL" window-icon "$WIN" "$dist/icons/hicolor/64x64/apps/org.pigmentburgh.Pigmentburgh.png" 5) ||
    fail "the window's icon is not the game's: $problem"
  local class want
  class=$(xprop -id "$WIN" WM_CLASS)
  want=$(sed -n 's/^StartupWMClass=//p' "$dist/org.pigmentburgh.Pigmentburgh.desktop.in")
  [[ "$class" == *"\"$want\""* ]] || fail "the window's class ($class) is not the launcher's StartupWMClass ($want)"
  leave_help
  key Escape
  expect_exit 0 2
}

# ---- full screen and screenshots ------------------------------------------------

# F11 and either Alt+Enter, in and out: scale 4 on the 1920x1080 screen with
# no border, every virtual pixel a sharp 4x4 block, purchases on the cells
# clicked, and the window back where and as it was; the help screen never opens.
scenario_full_screen_by_f11_and_alt_enter() {
  install_game
  make_save '{"money": [100, 0, 0]}'
  start_game
  leave_help
  local keys cell=0
  for keys in F11 alt+Return Alt_R+Return; do
    key "$keys"
    in_full_screen 1920 1080 4
    if [ "$cell" -eq 0 ]; then
      wait_for empty-field
      say "note: full screen at scale 4: $(screenshot full-screen)"
      expect_not_spinning 2 "in play in full screen"
    else
      wait_for sprite $((32 * cell)) $((24 * cell)) up red  # bought in the window
    fi
    cell=$((cell + 1))
    buy_red_at $((4 * cell)) $((3 * cell))
    key "$keys"
    in_window 3
    wait_for pixel 1 1 128 128 128  # the field, not the help screen
    wait_for sprite $((32 * cell)) $((24 * cell)) up red
  done
  key Escape
  expect_exit 0 2
  [ "$(save_field "$SAVED_CELLS")" = "[(4, 3), (8, 6), (12, 9)]" ] || fail "purchases: $(save_field "$SAVED_CELLS")"
  [ "$(cat "$GAME_DIR/settings")" = "fullscreen=0" ] || fail "settings: $(cat "$GAME_DIR/settings")"
}

# The game left in full screen starts in it: scale 4 from the first frame,
# and leaving puts the window where a window starts. Minimised, it sleeps as
# a window does, and comes back in full screen.
scenario_full_screen_is_remembered_across_a_restart() {
  install_game
  make_save "$EMPTY_WORLD"
  start_game
  wait_for help-screen
  key F11
  in_full_screen 1920 1080 4
  wait_for help-screen
  leave_help
  key Escape
  expect_exit 0 2
  [ "$(cat "$GAME_DIR/settings")" = "fullscreen=1" ] || fail "settings: $(cat "$GAME_DIR/settings")"
  SCALE=3
  start_game
  in_full_screen 1920 1080 4
  wait_for help-screen
  say "note: started in full screen: $(screenshot restarted)"
  leave_help
  wait_for empty-field
  expect_idle_minimised "in full screen" 2
  xdotool windowactivate --sync "$WIN"
  in_full_screen 1920 1080 4
  wait_for empty-field
  key F11
  in_window 3
  wait_for empty-field
  key Escape
  expect_exit 0 2
  [ "$(cat "$GAME_DIR/settings")" = "fullscreen=0" ] || fail "settings: $(cat "$GAME_DIR/settings")"
}

# On a 2560x1440 screen full screen is scale 5 with black around the canvas,
# through the window's own pixels and through SDL's OpenGL renderer alike: a
# click on the black buys nothing, a click on a cell buys there. Losing the
# display in full screen saves the world, as in the window.
scenario_full_screen_with_borders() {
  install_game
  local suite_display=$DISPLAY renderer
  for renderer in "" opengl; do
    make_save '{"money": [100, 0, 0]}'
    rm -f "$GAME_DIR/settings"  # each starts in its window
    start_display 2560x1440 "$SCENARIO_DIR" || fail "no X server of 2560x1440"
    GAME_RUNNER=(env "SDL_RENDER_DRIVER=$renderer")
    [ -n "$renderer" ] || GAME_RUNNER=(env -u SDL_RENDER_DRIVER)
    SCALE=5
    WANT_X=$(((2560 - 480 * SCALE) / 2))
    WANT_Y=$(((1440 - 270 * SCALE) / 2))
    start_game
    leave_help
    key F11
    in_full_screen 2560 1440 5
    wait_for empty-field
    wait_for black-outside
    say "note: full screen at scale 5 on 2560x1440 (${renderer:-window pixels}): $(screenshot "full-screen-${renderer:-pixels}")"
    # The black beside the first cell, then the cell itself.
    xdotool mousemove $((WIN_X - 20)) $((WIN_Y + 20))
    click 1
    xdotool mousemove $((WIN_X + 20)) $((WIN_Y - 20))
    click 1
    buy_red_at 0 1
    key F11
    in_window 5
    wait_for sprite 0 8 up red
    key F11
    in_full_screen 2560 1440 5
    buy_red_at 59 29
    stop_display
    DISPLAY=$suite_display
    expect_exit 1 3
    grep -q "^PIGMENTBURGH: lost the connection to the display; the game was saved" "$SCENARIO_DIR/stderr" ||
      fail "standard error: $(cat "$SCENARIO_DIR/stderr")"
    [ "$(save_field "$SAVED_CELLS")" = "[(0, 1), (59, 29)]" ] || fail "purchases: $(save_field "$SAVED_CELLS")"
  done
  GAME_RUNNER=()
}

# F2 leaves the frame on screen as a PNG in the desktop's pictures folder, at
# the window's scale, in a window and in full screen; the title says so for two
# seconds. A folder that cannot be made is said in the title and on standard
# error, and play goes on.
scenario_f2_writes_the_frame_as_a_png() {
  install_game
  make_save "$EMPTY_WORLD"
  local home="$SCENARIO_DIR/home" shots
  mkdir -p "$home/.config"
  # shellcheck disable=SC2016  # $HOME is for the game to expand, as the desktop writes it
  echo 'XDG_PICTURES_DIR="$HOME/Bilder"' >"$home/.config/user-dirs.dirs"
  shots="$home/Bilder/PIGMENTBURGH"
  GAME_RUNNER=(env -u XDG_CONFIG_HOME -u XDG_PICTURES_DIR HOME="$home")
  start_game
  wait_for help-screen
  key F2
  await_title "PIGMENTBURGH - screenshot saved as *.png"
  local first
  first=$(find "$shots" -name '*.png' | head -1)
  [ -n "$first" ] || fail "no screenshot in $shots"
  wait_for png-is-screen "$first"
  local saved_at
  saved_at=$(date +%s%3N)
  await_title PIGMENTBURGH
  say "figure: the title told of the screenshot for $(($(date +%s%3N) - saved_at)) ms after it was seen"

  leave_help
  key F11
  in_full_screen 1920 1080 4
  wait_for empty-field
  key F2
  await_title "PIGMENTBURGH - screenshot saved as *.png"
  local second
  second=$(find "$shots" -name '*.png' -newer "$first" | head -1)
  [ -n "$second" ] || fail "no second screenshot in $shots: $(ls "$shots")"
  # Only the frame-rate counter may change meanwhile.
  wait_for png-is-screen "$second" 0 256 48 14
  say "note: a screenshot in full screen: $second"

  rm -rf "$shots"
  echo "in the way" >"$shots"
  key F2
  await_title "PIGMENTBURGH - screenshot not saved: Not a directory"
  grep -q "^PIGMENTBURGH: cannot save the screenshot \"$shots/.*\": Not a directory$" "$SCENARIO_DIR/stderr" ||
    fail "standard error: $(cat "$SCENARIO_DIR/stderr")"
  wait_for empty-field
  key Escape
  expect_exit 0 2
  GAME_RUNNER=()
}

# await_title PATTERN: waits until the game's window title matches the glob.
await_title() {
  local title=""
  for _ in $(seq 100); do
    title=$(xprop -id "$WIN" _NET_WM_NAME 2>/dev/null | sed -n 's/^[^"]*"\(.*\)"$/\1/p')
    # shellcheck disable=SC2053  # a glob on purpose
    [[ "$title" == $1 ]] && return 0
    sleep 0.05
  done
  fail "the title is \"$title\", expected \"$1\""
}

# ---- where the save lives, one copy per save ----------------------------------

# entries DIR: the names in a folder, on one line.
entries() { find "$1" -mindepth 1 -maxdepth 1 -printf '%f\n' | sort | paste -sd ' '; }

# as_player: from now on the game runs as an unprivileged player (user nobody)
# whose home is PLAYER_HOME, with its data folder named by XDG_DATA_HOME. The
# scenario's folders are opened for it to pass through.
as_player() {
  PLAYER_HOME="$SCENARIO_DIR/home"
  mkdir -p "$PLAYER_HOME"
  local uid gid
  uid=$(id -u nobody)
  gid=$(id -g nobody)
  chown "$uid:$gid" "$PLAYER_HOME"
  chmod o+x "$E2E_ROOT" "$SCENARIO_DIR"
  GAME_RUNNER=(setpriv --reuid="$uid" --regid="$gid" --clear-groups
    env HOME="$PLAYER_HOME" XDG_DATA_HOME="$PLAYER_HOME/data")
  "${GAME_RUNNER[@]}" test -x "$GAME_DIR/pigmentburgh" ||
    fail "user nobody cannot reach $GAME_DIR (is a folder above it private?)"
}

# played_per_user: the game cannot write beside itself. It plays the save it
# finds there and leaves it as it was, keeps the world in the player's own data
# folder, made private to the player, and finds it there the next time.
played_per_user() {
  make_save '{"money": [100, 0, 0], "cells": [[5, 5, 0, 200]]}'
  cp "$SAVE" "$SCENARIO_DIR/save.before"
  local kept="$SAVE" data="$PLAYER_HOME/data"
  start_game
  leave_help
  read -r px py <<<"$(cell_px 5 5)"
  wait_for pixel "$px" "$py" 200 0 0
  point_cell 12 12
  click 1
  wait_for sprite 96 96 up red
  key Escape
  expect_exit 0 2
  ! grep -q '^PIGMENTBURGH: ' "$SCENARIO_DIR/stderr" || fail "the game said: $(cat "$SCENARIO_DIR/stderr")"
  cmp -s "$kept" "$SCENARIO_DIR/save.before" || fail "the save beside the game changed"
  [ "$(entries "$GAME_DIR")" = "pigmentburgh save" ] || fail "the game's folder holds: $(entries "$GAME_DIR")"
  SAVE="$data/pigmentburgh/save"
  [ -f "$SAVE" ] || fail "no save in $data/pigmentburgh"
  [ "$(save_field "s['money']")" = "[95, 0, 0]" ] || fail "balances kept: $(save_field "s['money']")"
  [ "$(save_field "len(s['generators'])")" -eq 1 ] || fail "the generator bought was not kept"
  [ "$(stat -c %a "$data" "$data/pigmentburgh" | tr '\n' ' ')" = "700 700 " ] ||
    fail "the data folders made are not the player's alone: $(stat -c '%n %a' "$data" "$data/pigmentburgh")"
  # The next run plays the player's own world.
  start_game
  leave_help
  wait_for sprite 96 96 up red
  key Escape
  expect_exit 0 2
}

scenario_read_only_copy_keeps_the_world_per_user() {
  install_game  # owned by root: its player may not write there
  as_player
  played_per_user
}

# A copy on read-only media, run by root: its folder is bound read-only in a
# mount namespace of the game's own.
scenario_read_only_medium_keeps_the_world_per_user() {
  install_game
  PLAYER_HOME="$SCENARIO_DIR/home"
  mkdir -p "$PLAYER_HOME"
  # A chroot, or a container without the right, cannot make one: nothing to
  # try there (the read-only copy above covers the unwritable folder).
  if ! unshare --mount true 2>"$SCENARIO_DIR/unshare.log"; then
    say "note: skipped: no mount namespace here ($(head -c 200 "$SCENARIO_DIR/unshare.log"))"
    return 0
  fi
  # shellcheck disable=SC2016  # expanded by the inner sh
  GAME_RUNNER=(unshare --mount -- sh -c 'mount --bind "$0" "$0" && mount -o remount,bind,ro "$0" && exec "$@"'
    "$GAME_DIR" env HOME="$PLAYER_HOME" XDG_DATA_HOME="$PLAYER_HOME/data")
  played_per_user
}

scenario_second_copy_in_the_same_folder_stops() {
  install_game
  make_save '{"money": [3, 0, 0], "cells": [[5, 5, 1, 60]]}'
  cp "$SAVE" "$SCENARIO_DIR/save.before"
  start_game
  wait_for help-screen
  # A double click twice: a second copy from the same folder.
  (cd "$GAME_DIR" && exec env SDL_VIDEODRIVER=x11 ./pigmentburgh \
    >"$SCENARIO_DIR/stdout-second" 2>"$SCENARIO_DIR/stderr-second") &
  local second=$!
  OTHER_PIDS+=("$second")
  wait_message_box
  say "note: the second copy's message: $(screenshot second-copy)"
  dismiss_message_box
  local first=$GAME_PID
  GAME_PID=$second
  expect_exit 1 5
  GAME_PID=$first
  local told="PIGMENTBURGH: another copy of the game is already running with the save \"$SAVE\"."
  told+=" This copy stops without touching it."
  [ "$(grep '^PIGMENTBURGH: ' "$SCENARIO_DIR/stderr-second")" = "$told" ] ||
    fail "the second copy said: $(cat "$SCENARIO_DIR/stderr-second")"
  [ ! -s "$SCENARIO_DIR/stdout-second" ] || fail "the second copy wrote on standard output"
  cmp -s "$SAVE" "$SCENARIO_DIR/save.before" || fail "the second copy changed the save"
  [ "$(entries "$GAME_DIR")" = "pigmentburgh save" ] || fail "the game's folder holds: $(entries "$GAME_DIR")"
  # The first copy plays on and saves as usual.
  game_running || fail "the first copy ended"
  xdotool windowactivate --sync "$WIN"
  leave_help
  read -r px py <<<"$(cell_px 5 5)"
  wait_for pixel "$px" "$py" 0 60 0
  key Escape
  expect_exit 0 2
  cmp -s "$SAVE" "$SCENARIO_DIR/save.before" || fail "the world saved differs from the one loaded"
}

# A save that is there but cannot be loaded: the player is told at start-up,
# with the reason, plays a new world, and the quit writes it beside the save,
# which stays exactly as it was. Run as an unprivileged player, to whom a file
# of mode 0200 cannot be read.
scenario_unloadable_save_is_kept_and_the_world_written_beside() {
  install_game
  as_player
  chown nobody "$GAME_DIR"
  local what reason
  for what in mode-0200 directory pipe; do
    rm -rf "$SAVE" "$SAVE".new*
    case $what in
      mode-0200)
        make_save '{"money": [7, 0, 0]}'
        cp "$SAVE" "$SCENARIO_DIR/save.before"
        chown nobody "$SAVE"
        chmod 0200 "$SAVE"
        reason="Permission denied"
        ;;
      directory)
        mkdir "$SAVE"
        touch "$SAVE/inside"
        reason="Is a directory"
        ;;
      pipe)
        mkfifo "$SAVE"
        chown nobody "$SAVE"
        reason="not a regular file"
        ;;
    esac
    launch_game
    wait_message_box
    say "note: told of a save that is a $what: $(screenshot "box-$what")"
    dismiss_message_box
    find_window
    wait_for help-screen
    # A new world may hold a unit in cell (0, 0): any field at all ends the help screen.
    park_pointer
    key Return
    wait_for not-pixel 1 1 0 0 0
    key Escape
    expect_exit 0 2
    local told="PIGMENTBURGH: cannot load the game from \"$SAVE\": $reason. The file is left as it is."
    told+=" A new world is played and saved to \"$SAVE.new\"."
    [ "$(head -1 "$SCENARIO_DIR/stderr")" = "$told" ] || fail "$what: the game said: $(cat "$SCENARIO_DIR/stderr")"
    grep -qF "saved the game to \"$SAVE.new\"" "$SCENARIO_DIR/stderr" || fail "$what: no word of the save beside"
    [ "$(stat -c %s "$SAVE.new")" -eq 5418 ] || fail "$what: the new world was not saved beside"
    case $what in
      mode-0200)
        [ "$(stat -c %a "$SAVE")" = 200 ] || fail "the unreadable save's mode changed"
        cmp -s "$SAVE" "$SCENARIO_DIR/save.before" || fail "the unreadable save changed"
        ;;
      directory) { [ -d "$SAVE" ] && [ "$(ls -A "$SAVE")" = inside ]; } || fail "the directory changed" ;;
      pipe) [ -p "$SAVE" ] || fail "the pipe is gone" ;;
    esac
  done
}

# A crafted save as crowded as the file allows, 65,535 generators: red and blue
# pairs, an extractor on a cell and below it an emitter feeding that cell, over
# columns 1..59 of rows 0..28 again and again, far too many actions to plan,
# so catching it up means stepping it one step at a time. First in the list, in
# row 29, a green emitter feeds a green extractor: the green balance counts steps.
crowded_world() {
  "$PYTHON" - <<'PY'
import json, random
random.seed(11)
gens = [[1, 29, 1, 1000, 0, 1], [2, 29, 1, 1000, 0, 4]]
cells = [(x, y) for y in range(28) for x in range(1, 60)]
i = 0
while len(gens) < 65535:
    x, y = cells[i // 2 % len(cells)]
    colour = 0 if i // 2 // len(cells) % 2 == 0 else 2
    level, charge = random.randint(940, 1000), random.randrange(1000)
    gens.append([x, y, colour, level, charge, 4] if i % 2 == 0 else [x, y + 1, colour, level, charge, 0])
    i += 1
print(json.dumps({"generators": gens}))
PY
}

# Prints the steps the green balance counted between save.before and the save,
# and how many generators the save holds out of step with them: each must be
# where it was, its charge moved on by exactly that many steps of its level.
steps_and_stragglers() {
  "$PYTHON" - "$SCENARIO_DIR/save.before" "$SAVE" <<'PY'
import os, sys
sys.path.insert(0, os.environ["E2E_HERE"])
from e2e_tool import read_save
before, after = read_save(sys.argv[1]), read_save(sys.argv[2])
steps = after["money"][1] - before["money"][1]
pairs = list(zip(before["generators"], after["generators"]))
off = sum(1 for g, h in pairs if g[:4] + g[5:] != h[:4] + h[5:] or h[4] != (g[4] + steps * g[3]) % 1000)
print(steps, off + abs(len(before["generators"]) - len(after["generators"])))
PY
}

# expect_frames_while VX...: the pointer mark follows the pointer to each
# virtual pixel (VX, 124), so frames are still being drawn.
expect_frames_at() {
  local vx
  for vx in "$@"; do
    point "$vx" 124
    wait_for -t 3 pixel "$vx" 124 255 255 255
  done
}

# crowded_catch_up_then KEYS|SIG...: eight hours on the help screen with the
# crowded world, which takes many minutes to catch up; frames keep coming
# meanwhile, and KEYS (Escape, or the close shortcut) or a signal (SIGTERM, as
# a logout sends) end the game within a second with the world saved exactly as
# far as it was stepped.
crowded_catch_up_then() {
  install_game
  crowded_world | make_save -
  cp "$SAVE" "$SCENARIO_DIR/save.before"
  start_shifted_game
  wait_for -t 10 help-screen
  shift_clock $((8 * 3600 * 1000))
  leave_help
  expect_frames_at 100 220 340
  case $1 in
    SIG*) kill "-${1#SIG}" "$GAME_PID" ;;
    *) key "$1" ;;
  esac
  expect_exit 0 1
  say "figure: $1 to exit while catching up 65,535 generators: $EXIT_MILLIS ms"
  local steps off
  read -r steps off <<<"$(steps_and_stragglers)"
  say "figure: $steps steps caught up of 5,760,000 due"
  [ "$off" -eq 0 ] || fail "$off generators were saved out of step with the $steps steps counted"
  { [ "$steps" -gt 0 ] && [ "$steps" -lt 5760000 ]; } || fail "$steps steps counted"
}
scenario_crowded_catch_up_shows_frames_and_escape_quits() { crowded_catch_up_then Escape; }
scenario_crowded_catch_up_shows_frames_and_close_quits() { crowded_catch_up_then alt+F4; }
scenario_crowded_catch_up_shows_frames_and_sigterm_quits() { crowded_catch_up_then SIGTERM; }

# The clock going back an hour in play: no time has passed, so the steps go on
# (an emitter keeps feeding its neighbour), frames keep coming and Escape quits.
scenario_clock_going_back_an_hour_keeps_the_game_going() {
  install_game
  # A level-40 red emitter facing right: 8 units a second into (31, 15).
  make_save '{"generators": [[30, 15, 0, 40, 0, 1]]}'
  cp "$SAVE" "$SCENARIO_DIR/save.before"
  start_shifted_game
  leave_help
  local px py
  read -r px py <<<"$(cell_px 31 15)"
  wait_for red-at-least "$px" "$py" 4
  shift_clock -3600000
  # From at most 8 units when the clock went back: steps ran on.
  wait_for -t 10 red-at-least "$px" "$py" 24
  expect_frames_at 100 220
  key Escape
  expect_exit 0 1
  say "figure: Escape to exit after the clock went back: $EXIT_MILLIS ms"
  local fed
  fed=$(save_field "[v for x, y, c, v in s['cells'] if (x, y, c) == (31, 15, 0)][0]")
  [ "$fed" -ge 24 ] || fail "the neighbour holds $fed red units"
}
