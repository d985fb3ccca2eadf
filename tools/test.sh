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
# With the software GL driver's rasteriser on two or more threads of two cores, the leak
# checker's own thread scan crashed at the exit of a passing picture test every time; with the
# driver on one thread it does not. Our code's threads are the same either way.
export LP_NUM_THREADS=1
# Now and then the leak checker itself faults while it scans the threads of a test program that
# has passed ("Tracer caught signal", inside the sanitizer's runtime), and on two busy cores it
# can do so twice running: the tests that failed so and in no other way are run again, up to
# three times. Any other failure stands.
# Prints, for a ctest log, how many tests failed otherwise and how many failed at all.
faults() {
  awk '
    /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / { inside = /\*\*\*/ && !/\*\*\*Skipped/; if (inside) n++; next }
    /^ +Start +[0-9]+: / { inside = 0; next }
    inside && /^\[  PASSED  \]/ { passed[n] = 1 }
    inside && /Tracer caught signal/ && passed[n] { faulted[n] = 1 }
    END { for (i = 1; i <= n; i++) m += !faulted[i]; print m + 0, n + 0 }' "$1"
}
log=build-sanitize/ctest.log
run=(ctest --output-on-failure -j "$jobs" --timeout 600)
for attempt in 1 2 3 4; do
  if (cd build-sanitize && "${run[@]}") 2>&1 | tee "$log"; then break; fi
  read -r others failed < <(faults "$log")
  if [ "$failed" -eq 0 ] || [ "$others" -ne 0 ] || [ "$attempt" -eq 4 ]; then exit 1; fi
  echo "tools/test.sh: the leak checker faulted in $failed passing test(s); running them again"
  run=(ctest --rerun-failed --output-on-failure -j "$jobs" --timeout 600)
done
unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS LP_NUM_THREADS
# Ten seconds of fuzzing a target, from the committed seed corpora (tools/fuzz.sh runs longer).
tools/fuzz.sh 10
tools/test-web.sh
echo "all tests passed"
