#!/usr/bin/env bash
# Builds the C libraries of the browser build (zlib, libpng, FreeType, SQLite, Bullet, SDL2) with
# emscripten from Debian's source packages into a prefix, and prints the prefix's path.
# The prefix is kept between runs under $KORVANTA_WEB_CACHE (default ~/.cache/korvanta), keyed
# on the source package versions, the compiler and these build files: a second run takes seconds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache=${KORVANTA_WEB_CACHE:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/korvanta}
export NODE_PATH=/usr/share/nodejs
packages=(zlib libpng1.6 freetype sqlite3 bullet libsdl2)

if ! grep -rqs '^Types: deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
  echo "web-deps: adding a deb-src line for bookworm main" >&2
  if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
  $sudo tee /etc/apt/sources.list.d/korvanta-src.sources >/dev/null <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  $sudo apt-get update -q >&2
fi

mkdir -p "$cache/downloads"
(cd "$cache/downloads" && apt-get source -qq --download-only "${packages[@]}" >/dev/null 2>&1) || {
  echo "web-deps: apt-get source ${packages[*]} failed" >&2; exit 1; }
dscs=()
for p in "${packages[@]}"; do
  dsc=$(cd "$cache/downloads" && ls -1 "${p}"_*.dsc | sort -V | tail -1)
  dscs+=("$dsc")
done
key=$( { printf '%s\n' "${dscs[@]}"; emcc --version | head -1; cat "$0" "$root"/tools/web/deps/CMakeLists.txt "$root"/tools/web/deps/freetype/*; } | sha256sum | cut -c1-16)
prefix=$cache/web-deps-$key
if [ -f "$prefix/.done" ]; then echo "$prefix"; exit 0; fi

work=$cache/work-$key
rm -rf "$work" "$prefix"
mkdir -p "$work/src"
start=$SECONDS
for dsc in "${dscs[@]}"; do
  (cd "$work/src" && dpkg-source -q -x --no-check "$cache/downloads/$dsc" >/dev/null 2>&1) || {
    echo "web-deps: unpacking $dsc failed" >&2; exit 1; }
done
src() { ls -d "$work/src/$1"-*/ | head -1 | sed 's:/$::'; }

# SQLite's tree makes its single-file amalgamation with native tools.
sqlite=$(src sqlite3)
(cd "$sqlite" && ./configure --disable-tcl >"$work/sqlite-configure.log" 2>&1 &&
   make -j"$(nproc)" sqlite3.c >"$work/sqlite-make.log" 2>&1) || {
  echo "web-deps: making sqlite3.c failed, see $work/sqlite-*.log" >&2; exit 1; }

emcmake cmake -S "$root/tools/web/deps" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DZLIB_SRC="$(src zlib)" -DPNG_SRC="$(src libpng1.6)" -DFREETYPE_SRC="$(src freetype)" \
  -DSQLITE_C="$sqlite/sqlite3.c" -DBULLET_SRC="$(src bullet)" -DSDL2_SRC="$(src libsdl2)" \
  >"$work/configure.log" 2>&1 || { echo "web-deps: configure failed, see $work/configure.log" >&2; exit 1; }
cmake --build "$work/build" -j"$(nproc)" -- -k 0 >"$work/build.log" 2>&1 || {
  tail -40 "$work/build.log" >&2; echo "web-deps: build failed, see $work/build.log" >&2; exit 1; }
cmake --install "$work/build" >/dev/null
touch "$prefix/.done"
rm -rf "$work"
echo "web-deps: built in $((SECONDS - start)) s into $prefix" >&2
echo "$prefix"
