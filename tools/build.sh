#!/usr/bin/env bash
# Configures and builds one build tree. Usage: tools/build.sh [release|sanitize|web]
# web: the browser page in build-web/page (emscripten; tools/web-deps.sh builds its libraries).
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-release}
jobs=$(nproc)
case "$kind" in
  release)  dir=build;          flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANTA_UNITY=ON) ;;
  sanitize) dir=build-sanitize; flags=(-DCMAKE_BUILD_TYPE=Debug -DKORVANTA_SANITIZE=ON -DKORVANTA_BENCH=OFF -DKORVANTA_UNITY=ON) ;;
  web)
    export NODE_PATH=/usr/share/nodejs
    deps=$(tools/web-deps.sh)
    emcmake cmake -S . -B build-web -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" \
      -DKORVANTA_BENCH=OFF -DKORVANTA_UNITY=ON -DKORVANTA_WEB_DEPS="$deps" >/dev/null
    cmake --build build-web -j "$jobs"
    exit 0 ;;
  *) echo "tools/build.sh: unknown build kind '$kind' (release, sanitize or web)" >&2; exit 2 ;;
esac
cmake -S . -B "$dir" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$dir" -j "$jobs"
