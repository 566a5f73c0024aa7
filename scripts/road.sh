#!/usr/bin/env bash
# One order's whole road through the suite, on a build that exists:
#
#   bash scripts/road.sh BUILD_DIR RUN_DIR
#
# Starts the fake marketplace and the fake SMS gateway service on free loopback ports,
# makes a host folder in RUN_DIR (once: a second run goes over the same folder), imports
# the sample export files through the import wizard, downloads the marketplace's orders
# and reads the shop's goods into the goods library,
# stops what it started and prints one summary. The demo and the end-to-end test both
# run this; what each step's windows showed stays in RUN_DIR/steps/.
#
# With a display (and QT_QPA_PLATFORM unset) the windows open in turn and pause for a
# person to watch; without one they run offscreen.
#
# Settings (environment): ROAD_ORDERS, the orders the marketplace holds (6);
# ROAD_WAIT_MS, the longest wait for one window step or one service (120000).
set -euo pipefail

[ $# -eq 2 ] || { echo "usage: road.sh BUILD_DIR RUN_DIR" >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
mkdir -p "$2"
run=$(cd "$2" && pwd)
orders=${ROAD_ORDERS:-6}
wait_ms=${ROAD_WAIT_MS:-120000}

host_bin="$build/tools/host/host"
market_bin="$build/tools/market/market"
gateway_bin="$build/tools/gateways/gatewayservice"
tovani="$build/src/plugins/orderimport/libtovani.so"
dovrel="$build/src/plugins/orderdownload/libdovrel.so"
dovkast="$build/src/plugins/goodsdownload/libdovkast.so"

# Everything the suite writes stays in the run's folder.
export DORRIT_DRIVE_C="$run/drive_c"
export DORRIT_SUITE_SETTINGS="$run/suite.ini"
export DORRIT_LAUNCH_LOG="$run/launches.txt"
export DORRIT_RUNTIME_DIR="$run/runtime"
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$run/xdg}"
unset http_proxy HTTP_PROXY https_proxy HTTPS_PROXY all_proxy ALL_PROXY
mkdir -p "$DORRIT_DRIVE_C" "$run/steps"
mkdir -p -m 700 "$DORRIT_RUNTIME_DIR" "$XDG_RUNTIME_DIR"
chmod 700 "$DORRIT_RUNTIME_DIR"

watch=0
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  watch=1
else
  export QT_QPA_PLATFORM=offscreen
fi

say() { echo "road: $*"; }

# ---- the services, stopped on every way out ----
pids=()
stop_services() {
  local pid
  for pid in "${pids[@]}"; do
    kill -TERM "$pid" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  pids=()
}
trap stop_services EXIT
trap 'exit 130' INT TERM

# start_service NAME VAR PROGRAM ARGS...: starts it on a free port and sets VAR to the
# "127.0.0.1:port" it says it listens on.
start_service() {
  local name=$1 var=$2 out="$run/$1.out"
  shift 2
  : >"$out"
  "$@" >"$out" 2>"$run/$name.err" &
  local pid=$!
  pids+=("$pid")
  local deadline=$((SECONDS + wait_ms / 1000))
  while ! grep -q "listening on" "$out"; do
    if ! kill -0 "$pid" 2>/dev/null || [ $SECONDS -ge $deadline ]; then
      echo "road: $name did not start:" >&2
      cat "$run/$name.err" >&2
      return 1
    fi
    sleep 0.1
  done
  printf -v "$var" '%s' "$(sed -n 's/.*listening on \([0-9.]*:[0-9]*\).*/\1/p' "$out" | head -n1)"
}

# window_step NAME LIBRARY EXPORT IDENTITY: calls the export through the host stand-in,
# its windows driven by the script on standard input ("pause" lines wait for a watching
# person and are dropped offscreen). What the windows showed goes to steps/NAME.txt.
window_step() {
  local name=$1 library=$2 export=$3 identity=$4 log="$run/steps/$1.txt"
  local pause=""
  [ $watch -eq 1 ] && pause="sleep 1500"
  { echo "timeout $wait_ms"; sed "s/^pause\$/$pause/"; } >"$run/steps/$name.script"
  if ! (cd "$folder" && ./host call "$library" "$export" "$folder/" Ardessa "$identity" \
          --script "$run/steps/$name.script") >"$log" 2>&1; then
    echo "road: the $name step failed:" >&2
    cat "$log" >&2
    return 1
  fi
}

# The text of a widget in a step's dump ("widget Label8 QLabel ... text="3/5"").
shown() { sed -n "s/^widget $2 .* text=\"\\([^\"]*\)\".*/\\1/p" "$run/steps/$1.txt" | tail -n1; }

start_service market market_host "$market_bin" 0 --orders "$orders" --log "$run/market.log"
start_service gateways gateway_address "$gateway_bin" 0 --log "$run/gateways.log"
say "fake marketplace on $market_host, fake SMS gateway on $gateway_address"

# ---- the host folder (a second run goes over the same one) ----
folder="$run/host"
if [ ! -f "$folder/mydatabase.mdb" ]; then
  "$host_bin" create "$folder" >/dev/null
else
  cp -f "$host_bin" "$folder/host"
fi
"$folder/host" market "$market_host"
"$folder/host" gateways "$gateway_address"

# ---- 1. the sample export files through the import wizard ----
say "importing the sample export files"
window_step import "$tovani" intovani "" <<SCRIPT
wait edit1
set edit1 $root/tests/fixtures/exports/orders.csv
set edit2 $root/tests/fixtures/exports/items.csv
pause
click BitBtn1
wait ComboBox2
pause
click BitBtn1
waittext BitBtn1 完成(&F)
dump Label8 Label9
pause
click BitBtn1
SCRIPT
imported=$(shown import Label8)
imported_goods=$(shown import Label9)

# ---- 2. the marketplace's orders through the order download ----
say "downloading the marketplace's orders"
window_step download "$dovrel" downloaddata seller <<SCRIPT
wait wwh
set wwh seller
set wwmm secret
pause
click BitBtn1
waittext BitBtn1 下载完成
dump Label13 Label14 Label16
pause
click BitBtn1
SCRIPT
listed=$(shown download Label13)
downloaded=$(shown download Label14)
download_failed=$(shown download Label16)

# ---- 3. the shop's goods into the goods library ----
say "reading the shop's goods into the goods library"
window_step goods "$dovkast" downloadhwdata seller <<SCRIPT
wait BitBtn1
set wwh seller
set wwmm secret
check CheckBox1 1
pause
click BitBtn1
waittext BitBtn1 下载完成
dump Label8
pause
click BitBtn1
SCRIPT
# "正在下载宝贝 3/3"
goods_progress=$(shown goods Label8 | sed -n 's|.* \([0-9]*/[0-9]*\)$|\1|p')
goods_progress=${goods_progress:-0/0}

# ---- the summary, once every service has written its log ----
stop_services
shipments=$(grep -c "^shipment" "$run/market.log" || true)
sms_sent=$(grep -c "^sent" "$run/gateways.log" || true)

echo
echo "Summary of the road (run folder $run)"
echo "  imported from the export files:  ${imported%%/*} customer rows, ${imported#*/} orders, $imported_goods goods lines"
echo "  downloaded from the marketplace: $downloaded of $listed orders ($download_failed failed)"
echo "  goods read from the shop:        ${goods_progress%%/*} of ${goods_progress#*/} (the others were in the library)"
echo "  consignments on the marketplace: $shipments"
echo "  SMS sent through the gateway:    $sms_sent"
echo "  in the host folder's databases:"
"$folder/host" report "$folder" | sed 's/^/    /'
echo "  files written:"
for f in "$folder"/mydatabase.mdb "$folder"/sysdatabase.mdb "$folder"/*.txt "$folder"/images "$run"/market.log "$run"/gateways.log \
         "$run"/steps/*.txt; do
  [ -e "$f" ] && echo "    $f"
done
