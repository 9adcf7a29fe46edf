# The Windows game played under Wine, scenario by scenario: run in this order
# by tests/windows/run.sh, each in its own bash with tests/e2e/lib.sh loaded
# (the player's hands and eyes, shared with the Linux end-to-end suite) and
# set -e. The game is the one in the download, unpacked once per run.
# shellcheck shell=bash
# Variables such as GAME_DIR and SAVE are set by lib.sh's helpers and here.
# shellcheck disable=SC2153

EMPTY_WORLD='{"money": [0, 0, 0]}'
GOLDEN="$WIN_ROOT/tests/golden"

# ---- the game from the download, under Wine ------------------------------------

# A fresh copy of the unpacked download in a folder of its own, named as a
# player's might be, not in ASCII.
install_game() {
  GAME_DIR="$SCENARIO_DIR/Jöran's games/pigmentburgh"
  mkdir -p "$GAME_DIR"
  cp -r "$UNZIPPED/." "$GAME_DIR/"
  SAVE="$GAME_DIR/save"
}

# launch_game [DIR]: starts pigmentburgh.exe under Wine from DIR, without
# waiting. The process started is the game's own: Wine runs the program in it.
# shellcheck disable=SC2120  # lib.sh's start_game names the folder
launch_game() {
  local from="${1:-$SCENARIO_DIR}"
  (cd "$from" && exec "${GAME_RUNNER[@]}" "${WINE_SH:-$WIN_HERE/wine.sh}" "$GAME_DIR/pigmentburgh.exe" \
    >"$SCENARIO_DIR/stdout" 2>"$SCENARIO_DIR/stderr") &
  GAME_PID=$!
}

# The Linux game of the same sources, played the same way, when it is built
# (build/pigmentburgh, by the unit layer).
LINUX_GAME="$WIN_ROOT/build/pigmentburgh"

# ---- checks ----------------------------------------------------------------------

# A save's content without the generators' charges, which count the steps
# that happened to run, as one line of JSON.
save_without_charges() {
  "$PYTHON" "$TOOL" read-save "$1" |
    "$PYTHON" -c 'import json,sys; s=json.load(sys.stdin); [g.__setitem__(4, 0) for g in s["generators"]]; print(json.dumps(s))'
}

expect_client_area() {  # expect_client_area: 1440x810, centred on 1920x1080
  { [ "$WIN_W" -eq 1440 ] && [ "$WIN_H" -eq 810 ]; } || fail "client area ${WIN_W}x${WIN_H}, expected 1440x810"
  { [ "$WIN_X" -eq "$WANT_X" ] && [ "$WIN_Y" -eq "$WANT_Y" ]; } ||
    fail "client area at ($WIN_X, $WIN_Y), expected centred at ($WANT_X, $WANT_Y)"
}

# Buys a red emitter facing right on cell (12, 12), as a player would.
buy_red_emitter() {
  leave_help
  key r
  key Right
  point_cell 12 12
  click 1
  wait_for sprite 96 96 right red
  park_pointer
}

expect_bought_in_save() {  # expect_bought_in_save SAVE_FILE
  SAVE=$1
  [ "$(save_field "s['money']")" = "[95, 0, 0]" ] || fail "balances saved: $(save_field "s['money']")"
  [ "$(save_field "s['counts']")" = "[1, 0, 0]" ] || fail "counts saved: $(save_field "s['counts']")"
  [ "$(save_field "[g[:4] + g[5:] for g in s['generators']]")" = "[[12, 12, 0, 1, 1]]" ] ||
    fail "generators saved: $(save_field "s['generators']")"
}

# ---- scenarios --------------------------------------------------------------------

# The window where a player expects it, the help screen and the empty field
# exactly as the game draws them, every virtual pixel a sharp 3x3 block.
scenario_window_help_screen_and_field() {
  install_game
  make_save "$EMPTY_WORLD"
  local started shown
  started=$(date +%s%3N)
  launch_game "$SCENARIO_DIR"
  for _ in $(seq 400); do
    [ -n "$(game_window)" ] && break
    game_running || fail "the game ended before its window appeared"
    sleep 0.025
  done
  shown=$(date +%s%3N)
  [ -n "$(game_window)" ] || fail "no window within 10 s"
  say "figure: from start to window under Wine: $((shown - started)) ms"
  find_window
  expect_client_area
  # The window shows the game's icon in the taskbar and the window switcher, at
  # the size Windows gives a window's big icon (Wine: 32x32).
  "$PYTHON" "$TOOL" window-icon "$WIN" "$WIN_ROOT/dist/icons/hicolor/32x32/apps/org.pigmentburgh.Pigmentburgh.png" 5 ||
    fail "the window does not carry the game's icon"
  wait_for -t 10 golden "$GOLDEN/help_screen.png"
  say "note: help screen: $(screenshot help)"
  leave_help
  wait_for golden "$GOLDEN/field_empty.png"
  say "note: empty field: $(screenshot field)"
  key Escape
  expect_exit 0 5
  say "figure: Escape to exit: $EXIT_MILLIS ms"
  [ "$(save_field "s['size']")" -eq 5418 ] || fail "the save of an empty world is not 5418 bytes"
}

# At 150% display scaling (144 DPI) the game, aware of every monitor's DPI,
# still gets exactly 1440x810 physical pixels and sharp blocks.
scenario_window_at_144_dpi() {
  install_game
  make_save "$EMPTY_WORLD"
  set_log_pixels 144
  start_game
  set_log_pixels 96  # read by each program as it starts; the next scenarios get 96 again
  expect_client_area
  leave_help
  wait_for empty-field
  say "note: at 144 DPI: $(screenshot field-144dpi)"
  key Escape
  expect_exit 0 5
}

set_log_pixels() {
  local dpi=$1 key
  for key in 'HKCU\Control Panel\Desktop' 'HKCC\Software\Fonts'; do
    timeout 30 "$WIN_HERE/wine.sh" reg add "$key" /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1 ||
      fail "could not set LogPixels in $key"
  done
}

# purchase_then QUIT: a purchase from a prepared save, then the quit a player
# makes (Escape, or the close box through the window manager's Alt+F4): status
# 0 and the save the Linux game writes for the same play.
purchase_then() {
  install_game
  make_save '{"money": [100, 0, 0]}'
  start_game
  buy_red_emitter
  key "$1"
  expect_exit 0 5
  grep -q '^generator spawned' "$SCENARIO_DIR/stdout" || fail "no \"generator spawned\" on standard output"
  [ ! -s "$SCENARIO_DIR/stderr" ] || fail "the game said: $(cat "$SCENARIO_DIR/stderr")"
  expect_bought_in_save "$GAME_DIR/save"
  local windows_save=$GAME_DIR/save
  if [ ! -x "$LINUX_GAME" ]; then
    say "note: no Linux game at $LINUX_GAME to compare with"
    return 0
  fi
  # The same play on the Linux game, in a folder of its own.
  GAME_DIR="$SCENARIO_DIR/linux"
  mkdir -p "$GAME_DIR"
  cp "$LINUX_GAME" "$GAME_DIR/pigmentburgh"
  SAVE="$GAME_DIR/save"
  make_save '{"money": [100, 0, 0]}'
  (cd "$SCENARIO_DIR" && exec env SDL_VIDEODRIVER=x11 "$GAME_DIR/pigmentburgh" \
    >"$SCENARIO_DIR/stdout-linux" 2>"$SCENARIO_DIR/stderr-linux") &
  GAME_PID=$!
  find_window
  buy_red_emitter
  key "$1"
  expect_exit 0 5
  [ "$(save_without_charges "$windows_save")" = "$(save_without_charges "$GAME_DIR/save")" ] ||
    fail "the Windows game's save differs from the Linux game's: $(save_without_charges "$windows_save")"
}
scenario_purchase_then_escape() { purchase_then Escape; }
scenario_purchase_then_close_box() { purchase_then alt+F4; }

scenario_second_copy_is_refused_with_a_message() {
  install_game
  make_save '{"money": [3, 0, 0], "cells": [[5, 5, 1, 60]]}'
  cp "$SAVE" "$SCENARIO_DIR/save.before"
  start_game
  wait_for help-screen
  (cd "$GAME_DIR" && exec "$WIN_HERE/wine.sh" ./pigmentburgh.exe \
    >"$SCENARIO_DIR/stdout-second" 2>"$SCENARIO_DIR/stderr-second") &
  local second=$! box=""
  OTHER_PIDS+=("$second")
  for _ in $(seq 300); do
    box=$(xdotool search --all --onlyvisible --pid "$second" --name '^PIGMENTBURGH$' 2>/dev/null | head -1 || true)
    [ -n "$box" ] && break
    sleep 0.05
  done
  [ -n "$box" ] || fail "the second copy showed no message box within 15 s"
  # shellcheck disable=SC2034  # dismiss_message_box (lib.sh) presses it
  BOX=$box
  say "note: the second copy's message: $(screenshot second-copy)"
  dismiss_message_box
  local first=$GAME_PID
  GAME_PID=$second
  expect_exit 1 10
  GAME_PID=$first
  grep -q "^PIGMENTBURGH: another copy of the game is already running with the save \".*save\"\. This copy stops" \
    "$SCENARIO_DIR/stderr-second" || fail "the second copy said: $(cat "$SCENARIO_DIR/stderr-second")"
  cmp -s "$SAVE" "$SCENARIO_DIR/save.before" || fail "the second copy changed the save"
  game_running || fail "the first copy ended"
  xdotool windowactivate --sync "$WIN" 2>/dev/null || true
  leave_help
  wait_for pixel 43 43 0 60 0
  key Escape
  expect_exit 0 5
}

# A copy the player may not write in (unpacked by another user): the game
# plays, and keeps the world in %APPDATA%\pigmentburgh of the player, run as
# an unprivileged user with a Wine prefix of its own.
scenario_unwritable_folder_saves_in_appdata() {
  install_game  # owned by root: its player may not write there
  make_save '{"money": [100, 0, 0]}'
  cp "$SAVE" "$SCENARIO_DIR/save.before"
  local uid gid player="$SCENARIO_DIR/player"
  uid=$(id -u nobody)
  gid=$(id -g nobody)
  mkdir -p "$player"
  chown "$uid:$gid" "$player"
  chmod o+x "$WIN_WORK" "$SCENARIO_DIR"
  chmod -R o+rX "$SCENARIO_DIR/Jöran's games"
  # The checkout may lie where only its owner may look (a clone in /root): the
  # player runs Wine through copies of the scripts that start it.
  mkdir -p "$SCENARIO_DIR/bin"
  cp "$WIN_HERE/wine.sh" "$WIN_HERE/prefix.sh" "$SCENARIO_DIR/bin/"
  chmod -R o+rX "$SCENARIO_DIR/bin"
  WINE_SH="$SCENARIO_DIR/bin/wine.sh"
  GAME_RUNNER=(setpriv --reuid="$uid" --regid="$gid" --clear-groups
    env HOME="$player" USER=nobody PIGMENT_WINEPREFIX="$player/wine")
  local made
  made=$(date +%s%3N)
  timeout 180 "${GAME_RUNNER[@]}" "$WINE_SH" cmd /c exit >"$SCENARIO_DIR/prefix.log" 2>&1 ||
    fail "no Wine prefix could be made for user nobody: $(tail -n 3 "$SCENARIO_DIR/prefix.log")"
  say "figure: a Wine prefix of its own for user nobody: $(($(date +%s%3N) - made)) ms"
  start_game "$player"
  buy_red_emitter
  key Escape
  expect_exit 0 5
  [ ! -s "$SCENARIO_DIR/stderr" ] || fail "the game said: $(cat "$SCENARIO_DIR/stderr")"
  cmp -s "$SAVE" "$SCENARIO_DIR/save.before" || fail "the save beside the game changed"
  local roaming
  roaming=$(find "$player/wine/drive_c/users" -path '*/AppData/Roaming/pigmentburgh/save' | head -1)
  [ -n "$roaming" ] || fail "no save in the player's %APPDATA%\\pigmentburgh"
  say "note: saved to ${roaming#"$player/wine/"}"
  expect_bought_in_save "$roaming"
  # Its Wine ends with the scenario, and its 700 MB go.
  timeout 30 "${GAME_RUNNER[@]}" env WINEPREFIX="$player/wine" wineserver -k 2>/dev/null || true
  rm -rf "$player/wine"
}

# F11 and Alt+Enter under Wine: the window covers the 1920x1080 screen at
# scale 4, every virtual pixel a sharp 4x4 block, a purchase lands on the cell
# clicked, and the window comes back where and as it was.
scenario_full_screen_by_f11_and_alt_enter() {
  install_game
  make_save '{"money": [100, 0, 0]}'
  start_game
  leave_help
  key F11
  in_full_screen 1920 1080 4
  wait_for empty-field
  say "note: full screen at scale 4: $(screenshot full-screen)"
  buy_red_at 4 3
  key alt+Return
  in_window 3
  wait_for pixel 1 1 128 128 128  # the field, not the help screen
  wait_for sprite 32 24 up red
  key Escape
  expect_exit 0 5
  [ "$(save_field "$SAVED_CELLS")" = "[(4, 3)]" ] || fail "purchases: $(save_field "$SAVED_CELLS")"
  [ "$(tr -d '\r' <"$GAME_DIR/settings")" = "fullscreen=0" ] || fail "settings: $(cat "$GAME_DIR/settings")"
}

# A logout: Windows asks the game's window whether the session may end, tells
# it that it ends, and then ends the process. The world is saved by then.
scenario_logout_saves_the_world() {
  install_game
  make_save '{"money": [100, 0, 0]}'
  start_game
  buy_red_emitter
  timeout 30 "$WIN_HERE/wine.sh" "$WIN_BUILD/end_session.exe" >"$SCENARIO_DIR/end_session" 2>&1 ||
    fail "the logout could not be sent: $(cat "$SCENARIO_DIR/end_session")"
  say "note: $(paste -sd ';' "$SCENARIO_DIR/end_session")"
  grep -q 'WM_QUERYENDSESSION: may end' "$SCENARIO_DIR/end_session" || fail "the game refused the logout"
  wait_exit 10
  expect_bought_in_save "$GAME_DIR/save"
}

# An installer closing the programs in its way tells the game as a logout does,
# but leaves it to end by itself: it saves, and ends with status 0.
scenario_a_close_for_an_update_saves_and_ends() {
  install_game
  make_save '{"money": [100, 0, 0]}'
  start_game
  buy_red_emitter
  timeout 30 "$WIN_HERE/wine.sh" "$WIN_BUILD/end_session.exe" --close-app >"$SCENARIO_DIR/end_session" 2>&1 ||
    fail "the close could not be sent: $(cat "$SCENARIO_DIR/end_session")"
  expect_exit 0 5
  expect_bought_in_save "$GAME_DIR/save"
}

scenario_truncated_save_stops_with_status_255() {
  install_game
  make_save '{"money": [1, 2, 3]}'
  head -c 1000 "$SAVE" >"$SAVE.cut"
  mv "$SAVE.cut" "$SAVE"
  cp "$SAVE" "$SCENARIO_DIR/save.before"
  launch_game "$SCENARIO_DIR"
  expect_exit 255 20
  [ "$(tr -d '\r' <"$SCENARIO_DIR/stderr")" = "Error reading from stream" ] ||
    fail "the game said: $(cat "$SCENARIO_DIR/stderr")"
  cmp -s "$SAVE" "$SCENARIO_DIR/save.before" || fail "the truncated save changed"
}

# What a game left open costs, and that the world keeps the wall clock: the
# figures of the Linux end-to-end suite, under Wine on the same display.
scenario_steps_and_cpu() {
  install_game
  make_save '{"generators": [[10, 10, 0, 1, 0, 1]]}'
  local started shown quit ended
  started=$(date +%s%3N)
  start_game
  shown=$(date +%s%3N)
  wait_for help-screen
  expect_not_spinning 2 "on the help screen"
  leave_help
  expect_not_spinning 3 "in play"
  quit=$(date +%s%3N)
  key Escape
  expect_exit 0 5
  ended=$(date +%s%3N)
  expect_steps_kept_the_clock "$started" "$shown" "$quit" "$ended"
}
