#!/usr/bin/env bash
# The game installed away from its build: `cmake --install` into a scratch prefix, and the
# Debian package CPack makes, unpacked into a scratch root. Each copy must find its own assets
# (no source path anywhere in what it says) and drive headless.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
src=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
unset KORVANTA_ASSETS
export ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy
fail() { echo "install test: $*" >&2; exit 1; }

# Runs the installed game at $1 with the drive script; its messages must not name the sources.
drive() {
  local exe=$1 name=$2
  if ! "$exe" --script "$src/tests/install/drive.kvs" --prefs "$tmp/$name.sqlite" \
      >"$tmp/$name.out" 2>"$tmp/$name.err"; then
    cat "$tmp/$name.out" "$tmp/$name.err" >&2
    fail "$name: the installed game did not drive"
  fi
  if [ -z "${KORVANTA_ASSETS:-}" ] && grep -qF "$src" "$tmp/$name.err"; then cat "$tmp/$name.err" >&2; fail "$name: a message names the source folder"; fi
  if grep -qE "cannot be read|no game files|built-in" "$tmp/$name.err"; then
    cat "$tmp/$name.err" >&2; fail "$name: the game did not find its files"
  fi
}

# --- cmake --install into a scratch prefix.
cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
for f in bin/korvanta share/korvanta/buses.json share/applications/korvanta.desktop \
         share/icons/hicolor/scalable/apps/korvanta.svg; do
  [ -e "$tmp/prefix/$f" ] || fail "cmake --install left out $f"
done
grep -q '^Exec=korvanta$' "$tmp/prefix/share/applications/korvanta.desktop" || fail "desktop entry has no Exec"
drive "$tmp/prefix/bin/korvanta" prefix

# The installed copy reads the installed assets: a broken one is named by its installed path.
echo '{' > "$tmp/prefix/share/korvanta/buses.json"
"$tmp/prefix/bin/korvanta" --headless --frames 2 --scene 1 --prefs "$tmp/broken.sqlite" 2>"$tmp/broken.err" || true
grep -qF "$tmp/prefix/share/korvanta/buses.json" "$tmp/broken.err" ||
  { cat "$tmp/broken.err" >&2; fail "the installed game did not read its own buses.json"; }
# KORVANTA_ASSETS overrides, and a folder without the game's files is refused by name.
KORVANTA_ASSETS="$src/assets" drive "$tmp/prefix/bin/korvanta" override
KORVANTA_ASSETS="$tmp/nowhere" "$tmp/prefix/bin/korvanta" --headless --frames 2 --scene 1 \
  --prefs "$tmp/none.sqlite" 2>"$tmp/none.err" || true
grep -q "KORVANTA_ASSETS=$tmp/nowhere" "$tmp/none.err" || { cat "$tmp/none.err" >&2; fail "a wrong KORVANTA_ASSETS was not reported"; }

# --- The Debian package, unpacked into a scratch root and run from there.
(cd "$tmp" && cpack -G DEB -B "$tmp/pkg" --config "$build/CPackConfig.cmake" >"$tmp/cpack.log" 2>&1) ||
  { cat "$tmp/cpack.log" >&2; fail "cpack could not make the package"; }
deb=$(ls "$tmp"/pkg/korvanta_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for d in libsdl2 libbullet libsqlite3 libopenal fonts-dejavu-core; do
  case "$depends" in *"$d"*) ;; *) fail "package does not depend on $d (Depends: $depends)" ;; esac
done
dpkg-deb -x "$deb" "$tmp/root"
[ -f "$tmp/root/usr/share/korvanta/buses.json" ] || fail "package has no assets under /usr/share/korvanta"
drive "$tmp/root/usr/bin/korvanta" package
# Every dependency must be installable from Debian as it is (nothing is installed here).
if command -v apt-get >/dev/null; then
  apt-get install -s -q "$deb" >"$tmp/apt.log" 2>&1 || { cat "$tmp/apt.log" >&2; fail "apt cannot install the package"; }
fi
echo "installed copies drive: cmake --install prefix and $(basename "$deb")"
