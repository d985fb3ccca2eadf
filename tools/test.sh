#!/usr/bin/env bash
# Installs what is missing, builds the game twice (optimised, and with address and undefined-
# behaviour sanitizers) and runs every test in both builds, then builds the browser page and
# plays it in headless Chromium (tools/test-web.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh --web
jobs=$(nproc)
tools/build.sh release
(cd build && ctest --output-on-failure -j "$jobs" --timeout 300)
tools/build.sh sanitize
# Mesa and libdbus leave small allocations at exit that are not ours.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build-sanitize && ctest --output-on-failure -j "$jobs" --timeout 600)
tools/test-web.sh
echo "all tests passed"
