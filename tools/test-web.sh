#!/usr/bin/env bash
# Builds the browser page (tools/build.sh web) and plays it in headless Chromium at a phone's
# viewport with two fingers (tests/web/page_test.mjs). Screenshots go to build-web/page-test/.
# Run by tools/test.sh; on its own it expects tools/setup.sh --web to have run.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$SECONDS
tools/build.sh web
built=$SECONDS
(cd tests/web && npm ci --no-audit --no-fund --silent)
node tests/web/page_test.mjs build-web/page build-web/page-test
echo "web: page built in $((built - start)) s, played in $((SECONDS - built)) s"
