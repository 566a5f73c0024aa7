#!/usr/bin/env bash
# Sets everything up on a fresh machine, builds the suite and runs its main job on the
# embedded defaults: a demo host folder made by the host stand-in, into which the import
# wizard imports the bundled sample export files. With a display the wizard opens for
# you; without one it is walked through its pages offscreen.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/install-deps.sh
cmake -S . -B build/demo -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUITE_SANITIZE=OFF -DSUITE_TESTS=OFF
cmake --build build/demo --target host tovani

demo="$root/build/demo-run"
rm -rf "$demo"
export DORRIT_DRIVE_C="$demo/drive_c"
export DORRIT_SUITE_SETTINGS="$demo/suite.ini"
export DORRIT_LAUNCH_LOG="$demo/launches.txt"
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$demo/runtime}"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
folder="$demo/host"
build/demo/tools/host/host create "$folder"

orders="$root/tests/fixtures/exports/orders.csv"
items="$root/tests/fixtures/exports/items.csv"
if [ -n "${DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "Sample files to choose: $orders and $items"
  "$folder/host" call "$root/build/demo/src/plugins/orderimport/libtovani.so" intovani "$folder/" Ardessa ""
else
  export QT_QPA_PLATFORM=offscreen
  "$folder/host" call "$root/build/demo/src/plugins/orderimport/libtovani.so" intovani "$folder/" Ardessa "" \
    --script - <<SCRIPT
wait edit1
set edit1 $orders
set edit2 $items
click BitBtn1
wait ComboBox2
click BitBtn1
waittext BitBtn1  完成(&F) 
dump Label8 Label9
click BitBtn1
SCRIPT
fi
"$folder/host" report "$folder"
