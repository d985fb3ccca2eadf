#!/usr/bin/env bash
# Installs what building and running Korvanta needs on Debian 12, only what is missing.
# Usage: tools/setup.sh [--web]; --web adds what the browser build and its test need.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config dpkg-dev file
  libglm-dev libsqlite3-dev libopenal-dev libsdl2-dev libepoxy-dev libfreetype-dev libpng-dev
  libbullet-dev nlohmann-json3-dev libtinygltf-dev libgtest-dev libgmock-dev libbenchmark-dev
  fonts-dejavu-core fonts-material-design-icons-iconfont libgl1-mesa-dri libegl1 libgles2 xvfb xauth
  clang libclang-rt-14-dev lld
)
if [ "${1:-}" = "--web" ]; then
  # emscripten and Tcl (SQLite makes its one-file source with it); Chromium for the
  # page test (driven by the npm package in tests/web).
  packages+=(emscripten tcl chromium)
  # Node and npm usually come with the machine; Debian's npm would replace a newer node.
  command -v npm >/dev/null || packages+=(nodejs npm)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
