# Starting and stopping an X server (Xvfb) with the small window manager the
# scenarios play under: run.sh starts the suite's own, and a scenario that
# needs a display of another size starts one for the length of its check.
# shellcheck shell=bash

XVFB_PID=""
WM_PID=""

# start_display WIDTHxHEIGHT LOG_DIR: starts Xvfb on a display number nobody
# uses, and openbox on it; exports DISPLAY. Xvfb writes the number to a file
# once it accepts connections; the window manager is ready once it has
# announced itself on the root window. Both waits are bounded (a loaded
# machine may be slow); on failure the reason is printed and 1 returned.
start_display() {
  local size=$1 logs=$2 number_file
  number_file=$(mktemp "$logs/display-number.XXXXXX")
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$number_file" >"$logs/xvfb-$size.log" 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 600); do
    grep -q '^[0-9]' "$number_file" && break
    kill -0 "$XVFB_PID" 2>/dev/null || { echo "e2e: Xvfb did not start:"; cat "$logs/xvfb-$size.log"; return 1; }
    sleep 0.05
  done
  grep -q '^[0-9]' "$number_file" || { echo "e2e: Xvfb did not start within 30 s"; return 1; }
  DISPLAY=":$(head -1 "$number_file")"
  export DISPLAY
  rm -f "$number_file"
  openbox --config-file "$E2E_HERE/openbox.xml" >"$logs/openbox-$size.log" 2>&1 &
  WM_PID=$!
  for _ in $(seq 600); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    kill -0 "$WM_PID" 2>/dev/null || break
    sleep 0.05
  done
  echo "e2e: the window manager did not start"
  cat "$logs/openbox-$size.log"
  return 1
}

# Stops what start_display started, if anything, and waits for it to end.
stop_display() {
  local pid
  for pid in $WM_PID $XVFB_PID; do kill "$pid" 2>/dev/null || true; done
  for pid in $WM_PID $XVFB_PID; do wait "$pid" 2>/dev/null || true; done
  WM_PID=""
  XVFB_PID=""
}
