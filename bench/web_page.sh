#!/usr/bin/env bash
# What a phone player waits for, measured: the shipped files' sizes (raw and gzip -9), the time
# from page load to the first frame in headless Chromium, next to the desktop game's start-up to
# its first frame, the page's heap, and the drive's frame rate in Chromium's software GL at a
# phone's viewport (915x412 page pixels) for each page scale and render scale.
# Usage: bench/web_page.sh   (after tools/build.sh web and tools/build.sh release; two cores:
#        taskset -c 0,1 bench/web_page.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
page=build-web/page
[ -f "$page/korvanta.wasm" ] || { echo "bench/web_page.sh: build the page first (tools/build.sh web)" >&2; exit 2; }

echo "== shipped files (bytes: raw / gzip -9)"
total=0; totalz=0
for f in index.html korvanta.js korvanta.wasm korvanta.data korvanta.svg; do
  raw=$(stat -c %s "$page/$f"); z=$(gzip -9 -c "$page/$f" | wc -c)
  total=$((total + raw)); totalz=$((totalz + z))
  printf '  %-14s %9d / %9d\n' "$f" "$raw" "$z"
done
printf '  %-14s %9d / %9d   (target: at most 5 MB compressed)\n' "first load" "$total" "$totalz"

echo "== desktop start-up to the first frame (off-screen window, 5 runs, best)"
if [ -x build/korvanta ]; then
  best=
  for i in 1 2 3 4 5; do
    s=$(date +%s%N)
    SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null build/korvanta --frames 1 --prefs "$(mktemp -u)" >/dev/null 2>&1
    ms=$(( ($(date +%s%N) - s) / 1000000 ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  echo "  desktop: ${best} ms from exec to the first frame shown (and exit)"
fi

echo "== browser (headless Chromium, SwiftShader GL)"
(cd tests/web && npm ci --no-audit --no-fund --silent)
node tests/web/page_test.mjs "$page" build-web/bench --measure | grep -E "^(first frame|wasm heap|measured)"
