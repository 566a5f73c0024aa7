#!/usr/bin/env bash
# The suite's main job on its embedded defaults: sets everything up on a fresh machine,
# builds the programs optimised (without the tests) and runs one order's whole road
# (scripts/road.sh) in a fresh demo folder, build/demo-run. With a display the windows
# open in turn for you to watch; without one they run offscreen.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/demo -G Ninja -DCMAKE_BUILD_TYPE=Release -DSUITE_SANITIZE=OFF -DSUITE_TESTS=OFF >/dev/null

# The programs of the road, those of them that this checkout has.
wanted=(host hostscript market gatewayservice tovani dovrel dovkast pelvaro parlen ldwgsdk ldsdk winsms)
known=$(cmake --build build/demo --target help)
targets=()
for t in "${wanted[@]}"; do
  grep -q "^$t: " <<<"$known" && targets+=("$t")
done
cmake --build build/demo --target "${targets[@]}"

rm -rf build/demo-run
exec bash scripts/road.sh build/demo build/demo-run
