#!/usr/bin/env bash
# Rebuilds the committed models from their scripts in art/. Only this needs the modelling
# program; building, playing and testing use the committed .glb files.
# Usage: tools/make_models.sh
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v blender >/dev/null; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get install -y -q --no-install-recommends blender python3-numpy
fi
run() { blender -b --factory-startup --python "$1" -- "$PWD" >/dev/null 2>&1 || { echo "make_models: $1 failed" >&2; exit 1; }; }
run art/bus_bodies.py
run art/vehicles.py
run art/city_props.py
run art/people.py
python3 tools/pack_weights.py assets/models/people.glb >/dev/null
run art/test_fixture.py
# A cut-short copy: the loader must refuse it with one line, not crash.
head -c 200 tests/model/fixtures/tiny.glb > tests/model/fixtures/broken.glb
ls -l assets/models tests/model/fixtures
