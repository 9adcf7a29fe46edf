# Making a Wine prefix for the tests: made once (about 10 s, 700 MB), with
# Wine's crash dialog off, since a dialog nobody answers would hold a test
# forever. Sourced by wine.sh and run.sh.
# shellcheck shell=bash

# ensure_wine_prefix DIR: makes the prefix unless it is there already; a lock
# keeps tests started together from making it twice.
ensure_wine_prefix() {
  local prefix=$1
  [ -e "$prefix/.pigment-ready" ] && return 0
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    [ -e "$prefix/.pigment-ready" ] && exit 0
    rm -rf "$prefix"
    export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    # No window of Wine's own may open while the prefix is made.
    env -u DISPLAY timeout 120 wine wineboot --init >/dev/null 2>&1 || { echo "wineboot failed for $prefix" >&2; exit 1; }
    timeout 60 wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
    timeout 60 wineserver -w
    touch "$prefix/.pigment-ready"
  ) 9>"$prefix.lock"
}
