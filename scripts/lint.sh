#!/usr/bin/env bash
# Runs clang-tidy on the C++ sources changed against main (or those given).
#   scripts/lint.sh [--build DIR] [--base REF] [FILE...]   (see scripts/code.sh)
exec bash "$(dirname "$0")/code.sh" lint "$@"
