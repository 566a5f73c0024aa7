#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy) on the C++ sources changed against a base (default
# main), or on the files given, with the compile commands of a configured build
# (default build/test; any build of the project writes compile_commands.json).
#   scripts/lint.sh [--build DIR] [--base REF] [FILE...]
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/test
base=main
files=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift ;;
    --base) base="$2"; shift ;;
    *) files+=("$1") ;;
  esac
  shift
done

tidy=$(command -v clang-tidy-14 || command -v clang-tidy || true)
if [ -z "$tidy" ]; then
  echo "lint.sh: clang-tidy is not installed (scripts/install-deps.sh --tools)" >&2
  exit 2
fi
if [ ! -f "$build/compile_commands.json" ]; then
  echo "lint.sh: no $build/compile_commands.json: configure a build first (see README)" >&2
  exit 2
fi

if [ ${#files[@]} -eq 0 ]; then
  mapfile -t files < <( { git diff --name-only --diff-filter=d "$base"...HEAD; git diff --name-only --diff-filter=d HEAD; } |
                        sort -u | grep -E '\.cpp$' || true)
fi
[ ${#files[@]} -eq 0 ] && exit 0

"$tidy" -p "$build" --quiet "${files[@]}"
