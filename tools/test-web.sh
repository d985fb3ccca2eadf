#!/usr/bin/env bash
# Builds the browser page (tools/build.sh web) and plays it in headless Chromium at a phone's
# viewport with two fingers (tests/web/page_test.mjs). Screenshots go to build-web/page-test/.
# Run by tools/test.sh; on its own it expects tools/setup.sh --web to have run.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$SECONDS
tools/build.sh web
built=$SECONDS
# The browser build's floating-point <charconv> shim must answer as the desktop library does.
check=build-web/charconv-check
mkdir -p "$check"
c++ -std=c++20 -O1 tests/web/charconv_check.cpp -o "$check/native"
NODE_PATH=/usr/share/nodejs em++ -std=c++20 -O1 -isystem tools/web/shim/cxx \
  tests/web/charconv_check.cpp -o "$check/web.js" 2>/dev/null
"$check/native" > "$check/native.txt"
node --no-experimental-fetch "$check/web.js" > "$check/web.txt"
if diff "$check/native.txt" "$check/web.txt"; then
  echo "charconv shim: $(wc -l < "$check/native.txt") conversions as the desktop library gives them"
else
  echo "charconv shim: differs from the desktop library (above)" >&2
  exit 1
fi
(cd tests/web && npm ci --no-audit --no-fund --silent)
node tests/web/page_test.mjs build-web/page build-web/page-test
echo "web: page built in $((built - start)) s, played in $((SECONDS - built)) s"
