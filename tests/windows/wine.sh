#!/usr/bin/env bash
# Runs a Windows program under Wine, in the Wine prefix of the test run: the
# cross-compiling emulator of the Windows test build (CMake runs each test
# program through it) and the scenarios' way of starting the game.
# Usage: tests/windows/wine.sh PROGRAM.exe [ARGUMENT...]
# The prefix is $PIGMENT_WINEPREFIX (tests/windows/run.sh makes one per run),
# else build-windows/wine; it is made when missing, once, however many tests
# start at the same moment. Never the player's own ~/.wine.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prefix=${PIGMENT_WINEPREFIX:-$here/../../build-windows/wine}
export WINEPREFIX=$prefix
# Quiet, and never a window that waits for a person: no debugger's crash
# dialog, no offer to install .NET or a browser engine.
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# shellcheck source=tests/windows/prefix.sh disable=SC1091
source "$here/prefix.sh"
ensure_wine_prefix "$prefix"
exec wine "$@"
