#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/) with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each for a given time on its seed corpus.
#   scripts/fuzz.sh [seconds per target, default 60] [target ...]   (default: every target)
# FUZZ_PARALLEL=N runs up to N targets at once (default 1); each writes build/fuzz/<target>.log.
# The corpus each run grows is kept in build/fuzz/corpus/<target>; a crash leaves its
# input in build/fuzz/crashes/<target>/ and ends the script with a failure once every
# target has run. Replay an input with build/fuzz/fuzz/fuzz_<target> <file>.
# Outside CI: CI replays the seeds only (the fuzz_replay.* tests).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true

bash scripts/install-deps.sh --fuzz
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSUITE_SANITIZE=ON -DSUITE_FUZZ=ON -DSUITE_TESTS=OFF >/dev/null
cmake --build build/fuzz --target fuzz_targets -j "${FUZZ_JOBS:-4}"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in build/fuzz/fuzz/fuzz_*.seeds; do
    n="$(basename "$f" .seeds)"
    targets+=("${n#fuzz_}")
  done
fi

# Runs one target; its output goes to build/fuzz/<target>.log.
run_target() {
  local t="$1" program="build/fuzz/fuzz/fuzz_$1" corpus="build/fuzz/corpus/$1" crashes="build/fuzz/crashes/$1"
  local seeds
  mkdir -p "$corpus" "$crashes"
  mapfile -t seeds < "build/fuzz/fuzz/fuzz_$t.seeds"
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=0" "$program" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -max_len=65536 -artifact_prefix="$crashes/" -print_final_stats=1 \
    "$corpus" "${seeds[@]}" 2>"build/fuzz/$t.log"
}

for t in "${targets[@]}"; do
  [ -x "build/fuzz/fuzz/fuzz_$t" ] || { echo "no fuzz target $t" >&2; exit 2; }
done

parallel="${FUZZ_PARALLEL:-1}"
failed=()
declare -A running=() # pid -> target
report() { # target, exit status
  if [ "$2" -ne 0 ]; then
    failed+=("$1")
    echo "== $1: finding"
    tail -40 "build/fuzz/$1.log"
  else
    echo "== $1: $(grep -E "^stat::number_of_executed_units" "build/fuzz/$1.log" | tail -1 || true)"
  fi
}
wait_one() {
  local pid status
  status=0
  wait -n -p pid "${!running[@]}" || status=$?
  report "${running[$pid]}" "$status"
  unset "running[$pid]"
}
for t in "${targets[@]}"; do
  while [ ${#running[@]} -ge "$parallel" ]; do wait_one; done
  echo "-- $t: ${seconds}s"
  run_target "$t" &
  running[$!]="$t"
done
while [ ${#running[@]} -gt 0 ]; do wait_one; done

if [ ${#failed[@]} -gt 0 ]; then
  echo "failed: ${failed[*]} (inputs in build/fuzz/crashes/)" >&2
  exit 1
fi
echo "no finding in: ${targets[*]}"
