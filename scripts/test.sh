#!/usr/bin/env bash
# Sets everything up on a fresh machine, builds the test build (AddressSanitizer and
# UndefinedBehaviorSanitizer, the compiler's warnings on our code as errors) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSUITE_SANITIZE=ON -DSUITE_TESTS=ON -DSUITE_WERROR=ON
cmake --build build/test
ctest --test-dir build/test --output-on-failure -j "$(nproc)" --timeout 600
