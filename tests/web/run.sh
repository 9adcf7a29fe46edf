#!/usr/bin/env bash
# The browser layer: makes the download (./package.sh web), serves it unzipped
# on 127.0.0.1, gzipped as a host would (tests/web/serve.mjs), and plays it in
# Debian's headless Chromium, driven by the puppeteer-core of
# tests/web/package-lock.json: the game (tests/web/browser_test.mjs) and the
# game as an app (tests/web/app_test.mjs); then the same scenarios in Debian's
# Firefox ESR and in WebKitGTK's MiniBrowser under Xvfb, through
# WebKitWebDriver (tests/web/engines_test.mjs); last, Lighthouse's audit in
# Chromium (tests/web/lighthouse_test.mjs). The desktop game's side of each
# comparison comes from build/web_scripted_play.
# Usage: tests/web/run.sh   (writes failing images to test-output/web/)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
cd "$root"
# Every step is bounded; a build, an install or a browser that hangs fails it.
kLayerSeconds=900
kBuildSeconds=1800
kInstallSeconds=600

# The page's contract with the game, declared once.
node "$here/contract_check.mjs" "$root"

started=$(mktemp "${TMPDIR:-/tmp}/pigment-web-started.XXXXXX")
timeout --kill-after=10 "$kBuildSeconds" ./package.sh web >/dev/null
zip=$(find packages -maxdepth 1 -name 'pigmentburgh-*-web.zip' -newer "$started" -print -quit)
rm -f "$started"
[ -n "$zip" ] || { echo "web: ./package.sh web left no zip in packages/" >&2; exit 1; }
# What the urgent save reaches into inside the compiler's IDBFS is still there.
node "$here/idbfs_pin.mjs"

# The desktop game, built with the tests as ./test.sh builds it.
timeout "$kInstallSeconds" cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DPIGMENT_WERROR=ON -DPIGMENT_TESTS=ON \
  -DPIGMENT_BENCH=ON >/dev/null
timeout --kill-after=10 "$kBuildSeconds" cmake --build build -j "$(nproc)" --target web_scripted_play >/dev/null

# The driver, as the lock file pins it; installed again only when the lock changed.
# A machine that cannot reach the npm registry, or cannot verify it (a root
# made for a test whose network passes through a proxy of its own), plays no
# browser here: the layer says so loudly and stops with status 77, which
# ./test.sh reports as skipped. Any other failure fails.
if ! cmp -s "$here/package-lock.json" "$here/node_modules/.package-lock.json.installed" 2>/dev/null; then
  npm_log=$(mktemp "${TMPDIR:-/tmp}/pigment-npm.XXXXXX")
  if ! (cd "$here" && timeout --kill-after=10 "$kInstallSeconds" npm ci --no-audit --no-fund --ignore-scripts \
    --loglevel=error) >"$npm_log" 2>&1; then
    unreachable='ENOTFOUND|EAI_AGAIN|ECONNREFUSED|ECONNRESET|ETIMEDOUT|CERT|certificate|SSL'
    if grep -Eq "$unreachable" "$npm_log"; then
      echo "web: SKIPPED: the browser driver could not be fetched from the npm registry here:" >&2
      grep -E "$unreachable" "$npm_log" | head -n 2 | sed 's/^/web:   /' >&2
      rm -f "$npm_log"
      exit 77
    fi
    cat "$npm_log" >&2
    rm -f "$npm_log"
    exit 1
  fi
  rm -f "$npm_log"
  cp "$here/package-lock.json" "$here/node_modules/.package-lock.json.installed"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/pigment-web.XXXXXX")
server=""
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Exactly what the zip holds, and a blank page to measure beside it.
mkdir "$work/site"
python3 -m zipfile -e "$zip" "$work/site"
listed=$(cd "$work/site" && find . -type f -printf '%P
' | LC_ALL=C sort | tr '
' ' ')
want="LICENSE README.txt app.js controls.js icon-192.png icon-512.png icon-maskable-512.png index.html"
want+=" licences/libpng.txt licences/zlib.txt manifest.webmanifest page.js pigmentburgh.js pigmentburgh.wasm sw.js "
[ "$listed" = "$want" ] || { echo "web: the zip holds $listed" >&2; exit 1; }
printf '<!doctype html>\n<html lang="en"><head><meta charset="utf-8"><title>blank</title></head><body></body></html>\n' \
  >"$work/site/blank.html"

# The server picks a free port and says which.
node "$here/serve.mjs" "$work/site" >"$work/server.log" 2>&1 &
server=$!
port=""
for _ in $(seq 100); do
  port=$(sed -n 's/^serving on port \([0-9]*\)$/\1/p' "$work/server.log" | head -n 1)
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "web: the server did not start: $(cat "$work/server.log")" >&2; exit 1; }

site="http://127.0.0.1:$port/"

# Each part plays in a browser of its own, bounded in time; a part that fails
# does not keep the others from running, and the layer fails at the end.
failed=()
part() {
  local name=$1 seconds=$2 started=$SECONDS status=0
  shift 2
  timeout --kill-after=10 "$seconds" "$@" || status=$?
  echo "web figure: $name took $((SECONDS - started)) s"
  [ $status -eq 0 ] || failed+=("$name (status $status)")
}
part chromium "$kLayerSeconds" node "$here/browser_test.mjs" "$site" "$work/site" /usr/bin/chromium \
  "$root/build/web_scripted_play" "$here/play.timeline" "$root/tests/golden" "$root/test-output/web"
part app 300 node "$here/app_test.mjs" "$site" "$work/site" /usr/bin/chromium "$root/scripts/web-release.py"
# What the other engines compare with: the desktop game, its golden images.
desktop=("$root/build/web_scripted_play" "$root/tests/golden" "$root/test-output/web")
part firefox 300 node "$here/engines_test.mjs" firefox "$site" /usr/bin/firefox-esr "${desktop[@]}"
minibrowser=/usr/lib/$(gcc -dumpmachine)/webkit2gtk-4.1/MiniBrowser
part webkit 300 xvfb-run -a -s "-screen 0 1280x800x24" node "$here/engines_test.mjs" webkit "$site" "$minibrowser" \
  "${desktop[@]}"
part lighthouse 300 node "$here/lighthouse_test.mjs" "$site" /usr/bin/chromium

if [ ${#failed[@]} -gt 0 ]; then
  echo "web: failed: ${failed[*]}" >&2
  exit 1
fi
