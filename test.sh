#!/usr/bin/env bash
# Builds everything and runs every test layer:
#   0. the set-up: the install step against a fake package manager, shellcheck,
#      and the documents' links, paths and commands
#   1. unit, pixel, scenario and SDL-layer tests (warnings are errors)
#   2. the install into temporary prefixes, as a player and as a packager, validated
#   3. the same suite under AddressSanitizer and UndefinedBehaviorSanitizer
#   4. the same suite under ThreadSanitizer (the autosave writes from a thread of its own)
#   5. a short, bounded libFuzzer run on save-file loading
#   6. the real game in a real X window under Xvfb, driven as a player would
#   7. the Windows game, cross-built, its unit suite and the game itself under Wine
#   8. the browser game, played in headless Chromium
#   9. the downloads for Linux: the .deb and the tarball, installed and played in fresh roots
# Set PIGMENT_LAYERS to a subset ("setup unit install asan tsan fuzz e2e windows web packages")
# to run only some.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh test
jobs=$(nproc)
layers=" ${PIGMENT_LAYERS:-setup unit install asan tsan fuzz e2e windows web packages} "
want() { [[ "$layers" == *" $1 "* ]]; }
# Each layer's heading says how long the run has taken so far.
section() { echo "== $1 (at $SECONDS s)"; }
# layer NAME COMMAND...: runs a layer that may skip what this machine cannot
# do (status 77): that is no failure, and the last line names it. Any other
# failure stops the run with its status.
skipped=()
layer() {
  local name=$1 status=0
  shift
  "$@" || status=$?
  if [ $status -eq 77 ]; then
    skipped+=("$name")
  elif [ $status -ne 0 ]; then
    exit $status
  fi
}

# Every shell script in the tree: by name, or by its first line.
shell_scripts() {
  local f first
  git ls-files 2>/dev/null | while read -r f; do
    case "$f" in
      *.sh) echo "$f" ;;
      *) first=""
         IFS= read -r first <"$f" 2>/dev/null || true
         if [[ "$first" =~ ^#!.*[/\ ](ba)?sh$ ]]; then echo "$f"; fi ;;
    esac
  done
}

if want setup; then
  section "the set-up: the install step, the shell scripts and the documents"
  tests/setup/install_deps_test.sh
  mapfile -t scripts < <(shell_scripts)
  [[ " ${scripts[*]} " == *" test.sh "* ]] || { echo "the shell scripts were not found (is this a git checkout?)" >&2; exit 1; }
  shellcheck --shell=bash --severity=style "${scripts[@]}"
  echo "shellcheck: ${#scripts[@]} scripts clean"
  tests/setup/docs_test.sh
fi

if want unit || want install || want e2e; then
  section "build (warnings are errors)"
  # The options are named in full: play.sh may have configured build/ without the tests.
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DPIGMENT_WERROR=ON -DPIGMENT_TESTS=ON -DPIGMENT_BENCH=ON \
        >/dev/null
  cmake --build build -j "$jobs"
fi

if want unit; then
  section "unit, pixel, scenario and SDL-layer tests"
  (cd build && ctest --output-on-failure --no-tests=error -j "$jobs" --timeout 300)
fi

if want install; then
  section "the install: launcher, icons and metainfo, laid out and validated"
  tests/install/install_test.sh build
fi

if want asan; then
  section "the suite under AddressSanitizer and UndefinedBehaviorSanitizer"
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DPIGMENT_WERROR=ON -DPIGMENT_BENCH=OFF \
        -DPIGMENT_SANITIZE=address,undefined >/dev/null
  cmake --build build-asan -j "$jobs"
  (cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure --no-tests=error -j "$jobs" --timeout 600)
fi

if want tsan; then
  section "the suite under ThreadSanitizer"
  cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPIGMENT_WERROR=ON -DPIGMENT_BENCH=OFF \
        -DPIGMENT_SANITIZE=thread >/dev/null
  cmake --build build-tsan -j "$jobs"
  (cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure --no-tests=error -j "$jobs" --timeout 600)
fi

if want fuzz && [ -x scripts/fuzz.sh ]; then
  section "fuzzing save-file loading (bounded)"
  scripts/fuzz.sh
fi

if want e2e && [ -x tests/e2e/run.sh ]; then
  section "the real game under Xvfb"
  tests/e2e/run.sh build/pigmentburgh
fi

if want windows && [ -x tests/windows/run.sh ]; then
  section "the Windows game under Wine"
  tests/windows/run.sh
fi

if want web && [ -x tests/web/run.sh ]; then
  section "the browser game in headless Chromium"
  layer web tests/web/run.sh
fi

if want packages && [ -x tests/packages/run.sh ]; then
  section "the downloads for Linux, installed and played"
  layer packages tests/packages/run.sh
fi
if [ ${#skipped[@]} -eq 0 ]; then
  section "all test layers passed"
else
  section "all test layers passed; skipped in whole or in part, as said above: ${skipped[*]}"
fi
