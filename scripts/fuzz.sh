#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/) with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each for a given time on its seed corpus.
#   scripts/fuzz.sh [seconds per target, default 60] [target ...]   (default: every target)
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

failed=()
for t in "${targets[@]}"; do
  program="build/fuzz/fuzz/fuzz_$t"
  [ -x "$program" ] || { echo "no fuzz target $t" >&2; exit 2; }
  corpus="build/fuzz/corpus/$t"
  crashes="build/fuzz/crashes/$t"
  mkdir -p "$corpus" "$crashes"
  mapfile -t seeds < "build/fuzz/fuzz/fuzz_$t.seeds"
  echo "== $t: ${seconds}s"
  if ! ASAN_OPTIONS="detect_leaks=1:abort_on_error=0" "$program" -max_total_time="$seconds" -timeout=10 \
       -rss_limit_mb=2048 -max_len=65536 -artifact_prefix="$crashes/" -print_final_stats=1 \
       "$corpus" "${seeds[@]}" 2>"build/fuzz/$t.log"; then
    failed+=("$t")
    tail -40 "build/fuzz/$t.log"
  else
    grep -E "^stat::number_of_executed_units|^#[0-9]+ *DONE" "build/fuzz/$t.log" | tail -2 || true
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "failed: ${failed[*]} (inputs in build/fuzz/crashes/)" >&2
  exit 1
fi
echo "no finding in: ${targets[*]}"
