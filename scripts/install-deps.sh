#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need.
# Idempotent: packages already present are skipped by apt-get.
# --fuzz adds what scripts/fuzz.sh needs beyond them: clang with libFuzzer and the
# sanitizer runtimes, and llvm-symbolizer for readable crash reports. --tools adds the
# formatter and linter of scripts/format.sh and scripts/lint.sh, and clang for the clang
# build of the tests.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-translations-l10n
  libsqlite3-dev
  libcurl4-openssl-dev
  libgumbo-dev
  libcpp-httplib-dev
  libgtest-dev libgmock-dev
  libfreexl-dev libgsf-1-dev python3-xlrd
  fonts-wqy-microhei
  xdg-utils
  xvfb xauth
)

for arg in "$@"; do
  case "$arg" in
    --fuzz) packages+=(clang libclang-rt-14-dev llvm) ;;
    --tools) packages+=(clang clang-format clang-tidy) ;; # scripts/format.sh, lint.sh, the clang build
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
