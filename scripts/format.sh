#!/usr/bin/env bash
# Formats the C++ files changed against main (or those given) in the suite's style.
#   scripts/format.sh [--check] [--base REF] [FILE...]   (see scripts/code.sh)
exec bash "$(dirname "$0")/code.sh" format "$@"
