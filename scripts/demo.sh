#!/usr/bin/env bash
# The suite's main job on its embedded defaults: sets everything up on a fresh machine,
# builds the programs optimised (without the tests; the build's log stays in
# build/demo/build.log) and runs one order's whole road (scripts/road.sh) in a fresh
# demo folder, build/demo-run. With a display the windows open in turn for you to
# watch; without one they run offscreen.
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
# The build's own output goes to a log file; the screen shows one line, or the log's end
# when the build fails.
log=build/demo/build.log
echo "demo: building the programs (log in $log)"
if ! cmake --build build/demo --target "${targets[@]}" >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "demo: the build failed; the whole log is in $log" >&2
  exit 1
fi

rm -rf build/demo-run
exec bash scripts/road.sh build/demo build/demo-run
