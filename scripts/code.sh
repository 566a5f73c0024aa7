#!/usr/bin/env bash
# The work of scripts/format.sh and scripts/lint.sh on the C++ files given, or else on
# the ones changed against a base (default main: committed, staged and unstaged).
#   scripts/code.sh format [--check] [--base REF] [FILE...]
#       formats in the suite's style (.clang-format); --check only names the files that
#       would change and exits 1 when any would
#   scripts/code.sh lint [--build DIR] [--base REF] [FILE...]
#       clang-tidy (.clang-tidy) with the compile commands of a configured build
#       (default build/test)
set -euo pipefail
cd "$(dirname "$0")/.."

mode="${1:?format or lint}"
shift
check=0
base=main
build=build/test
files=()
while [ $# -gt 0 ]; do
  case "$1" in
    --check) check=1 ;;
    --base) base="$2"; shift ;;
    --build) build="$2"; shift ;;
    *) files+=("$1") ;;
  esac
  shift
done

case "$mode" in
  format) tool=clang-format; pattern='\.(cpp|h)$' ;;
  lint) tool=clang-tidy; pattern='\.cpp$' ;;
  *) echo "code.sh: format or lint, not $mode" >&2; exit 2 ;;
esac
program=$(command -v "$tool-14" || command -v "$tool" || true)
if [ -z "$program" ]; then
  echo "$mode: $tool is not installed (scripts/install-deps.sh --tools)" >&2
  exit 2
fi

if [ ${#files[@]} -eq 0 ]; then
  mapfile -t files < <( { git diff --name-only --diff-filter=d "$base"...HEAD; git diff --name-only --diff-filter=d HEAD; } |
                        sort -u | grep -E "$pattern" || true)
fi
[ ${#files[@]} -eq 0 ] && exit 0

if [ "$mode" = lint ]; then
  if [ ! -f "$build/compile_commands.json" ]; then
    echo "lint: no $build/compile_commands.json: configure a build first (see README)" >&2
    exit 2
  fi
  exec "$program" -p "$build" --quiet "${files[@]}"
fi

status=0
for f in "${files[@]}"; do
  if [ $check -eq 1 ]; then
    if ! "$program" --style=file "$f" | cmp -s - "$f"; then
      echo "$f"
      status=1
    fi
  else
    "$program" --style=file -i "$f"
  fi
done
exit $status
