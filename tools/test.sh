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
# Leaks fail a test like any other sanitizer report; the GL driver's own are suppressed by name.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tools/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build-sanitize && ctest --output-on-failure -j "$jobs" --timeout 600)
unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS
# Ten seconds of fuzzing a target, from the committed seed corpora (tools/fuzz.sh runs longer).
tools/fuzz.sh 10
tools/test-web.sh
echo "all tests passed"
