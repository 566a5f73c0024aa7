#!/usr/bin/env bash
# Formats C++ files in the suite's style (.clang-format): the files given, or else the
# ones changed against a base (default main: committed, staged and unstaged changes).
# --check only tells which files would change and exits 1 when any would.
#   scripts/format.sh [--check] [--base REF] [FILE...]
set -euo pipefail
cd "$(dirname "$0")/.."

check=0
base=main
files=()
while [ $# -gt 0 ]; do
  case "$1" in
    --check) check=1 ;;
    --base) base="$2"; shift ;;
    *) files+=("$1") ;;
  esac
  shift
done

formatter=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$formatter" ]; then
  echo "format.sh: clang-format is not installed (scripts/install-deps.sh --tools)" >&2
  exit 2
fi

if [ ${#files[@]} -eq 0 ]; then
  mapfile -t files < <( { git diff --name-only --diff-filter=d "$base"...HEAD; git diff --name-only --diff-filter=d HEAD; } |
                        sort -u | grep -E '\.(cpp|h)$' || true)
fi
[ ${#files[@]} -eq 0 ] && exit 0

status=0
for f in "${files[@]}"; do
  if [ $check -eq 1 ]; then
    if ! "$formatter" --style=file "$f" | cmp -s - "$f"; then
      echo "$f"
      status=1
    fi
  else
    "$formatter" --style=file -i "$f"
  fi
done
exit $status
