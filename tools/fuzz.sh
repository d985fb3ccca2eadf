#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang into build-fuzz/ and runs each from its committed
# seed corpus (fuzz/corpus/<target>/); inputs that find new paths are kept in
# build-fuzz/corpus/<target>/, a crashing input in build-fuzz/artifacts/.
#
# Usage: tools/fuzz.sh [SECONDS] [TARGET...]   seconds per target (default 300); targets: script,
# tuning, level, prefs, ads, settings (default: all). tools/test.sh runs every target briefly.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(script tuning level prefs ads settings)

# -O1 with line tables only: quick to build on CI's two cores, and a crash still names its lines.
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=None -DKORVANTA_FUZZ=ON -DKORVANTA_UNITY=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="-O1 -gline-tables-only" -DCMAKE_CXX_FLAGS="-O1 -gline-tables-only" >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

mkdir -p build-fuzz/artifacts
# The store's durable writes are cheap on a memory-backed folder.
[ -d /dev/shm ] && [ -w /dev/shm ] && export TMPDIR=/dev/shm
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# One target per core at a time: each still fuzzes for its full time.
fuzz_one() {
  local t=$1 work=build-fuzz/corpus/$1 log=build-fuzz/$1.log dict=()
  mkdir -p "$work"
  [ -f "fuzz/$t.dict" ] && dict=(-dict="fuzz/$t.dict")
  local rc=0
  ./build-fuzz/fuzz/fuzz_"$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len=65536 -artifact_prefix="build-fuzz/artifacts/$t-" -print_final_stats=1 \
      "${dict[@]}" "$work" "fuzz/corpus/$t" >"$log" 2>&1 || rc=$?
  echo "$rc" > "$log.status"
}
cores=$(nproc)
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$cores" ]; do wait -n || true; done
  fuzz_one "$t" &
done
wait
status=0
for t in "${targets[@]}"; do
  log=build-fuzz/$t.log
  if [ "$(cat "$log.status")" = 0 ]; then
    echo "fuzz $t: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') runs in ${seconds}s, no fault"
  else
    echo "fuzz $t: FAULT (input in build-fuzz/artifacts/, log $log):" >&2
    tail -40 "$log" >&2
    status=1
  fi
done
exit $status
