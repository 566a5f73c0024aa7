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
[[ $wait_ms =~ ^[0-9]+$ ]] && wait_ms=$((10#$wait_ms)) && [ "$wait_ms" -gt 0 ] ||
  { echo "road: ROAD_WAIT_MS must be a number of milliseconds above 0, not \"$wait_ms\"" >&2; exit 2; }

host_bin="$build/tools/host/host"
market_bin="$build/tools/market/market"
gateway_bin="$build/tools/gateways/gatewayservice"
tovani="$build/src/plugins/orderimport/libtovani.so"
dovrel="$build/src/plugins/orderdownload/libdovrel.so"
dovkast="$build/src/plugins/goodsdownload/libdovkast.so"
pelvaro="$build/src/apps/shipping/pelvaro"
parlen="$build/src/apps/sms/parlen"
hostscript="$build/tools/host/libhostscript.so"
shipped_orders=${ROAD_SHIP:-3}

# Everything the suite writes stays in the run's folder.
export DORRIT_DRIVE_C="$run/drive_c"
export DORRIT_SUITE_SETTINGS="$run/suite.ini"
export DORRIT_LAUNCH_LOG="$run/launches.txt"
# The windows' sockets: a short path of its own (socket paths are bounded).
DORRIT_RUNTIME_DIR=$(mktemp -d /tmp/road.XXXXXX)
export DORRIT_RUNTIME_DIR
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$run/xdg}"
unset http_proxy HTTP_PROXY https_proxy HTTPS_PROXY all_proxy ALL_PROXY
mkdir -p "$DORRIT_DRIVE_C" "$run/steps"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"

watch=0
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  watch=1
else
  export QT_QPA_PLATFORM=offscreen
fi

say() { echo "road: $*"; }

# Waits are bounded in milliseconds: a bound below a second is a bound too.
now_ms() { date +%s%3N; }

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
finish() {
  stop_services
  rm -rf "$DORRIT_RUNTIME_DIR"
}
trap finish EXIT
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
  local deadline=$(($(now_ms) + wait_ms))
  while ! grep -q "listening on" "$out"; do
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "road: $name did not start (it ended):" >&2
      cat "$run/$name.err" >&2
      return 1
    fi
    if [ "$(now_ms)" -ge $deadline ]; then
      echo "road: $name did not start within $wait_ms ms (ROAD_WAIT_MS)" >&2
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
    if grep -q "^error: timed out" "$log"; then
      echo "road: the $name step failed: a window step took longer than $wait_ms ms (ROAD_WAIT_MS):" >&2
    else
      echo "road: the $name step failed:" >&2
    fi
    grep -v "^This plugin does not support" "$log" >&2
    return 1
  fi
}

# start_program NAME PROGRAM: starts the program from the host folder, where it lives
# beside the host, in the background, its windows driven by the script on standard
# input (through the preloaded script driver); what they show goes to steps/NAME.txt.
start_program() {
  local name=$1 program=$2 pause=""
  [ $watch -eq 1 ] && pause="sleep 1500"
  : >"$run/steps/$name.txt"
  { echo "timeout $wait_ms"; sed "s/^pause\$/$pause/"; } >"$run/steps/$name.script"
  cp -f "$program" "$folder/"
  (cd "$folder" && DORRIT_SCRIPT="$run/steps/$name.script" DORRIT_SCRIPT_OUT="$run/steps/$name.txt" \
     LD_PRELOAD="$hostscript" ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
     exec "./$(basename "$program")") >"$run/steps/$name.out" 2>&1 &
  pids+=("$!")
  printf -v "${name}_pid" '%s' "$!"
}

# tell NAME: the lines on standard input go on the running program's script.
tell() {
  local pause=""
  [ $watch -eq 1 ] && pause="sleep 1500"
  sed "s/^pause\$/$pause/" >>"$run/steps/$1.script"
}

# await NAME PATTERN [COUNT]: until steps/NAME.txt has COUNT (1) lines matching PATTERN,
# while the program runs.
await() {
  local name=$1 pattern=$2 count=${3:-1} pidvar="${1}_pid" deadline=$(($(now_ms) + wait_ms))
  until [ "$(grep -c "$pattern" "$run/steps/$name.txt" || true)" -ge "$count" ]; do
    if [ "$(now_ms)" -ge $deadline ]; then
      echo "road: the $name step did not show \"$pattern\" within $wait_ms ms (ROAD_WAIT_MS):" >&2
      cat "$run/steps/$name.txt" "$run/steps/$name.out" >&2
      return 1
    fi
    if grep -q "^error:" "$run/steps/$name.txt" || ! kill -0 "${!pidvar}" 2>/dev/null; then
      echo "road: the $name step failed:" >&2
      cat "$run/steps/$name.txt" "$run/steps/$name.out" >&2
      return 1
    fi
    sleep 0.1
  done
}

# finish_program NAME: waits for the program to end by its script, and to end well.
finish_program() {
  local name=$1 pidvar="${1}_pid" deadline=$(($(now_ms) + wait_ms))
  while kill -0 "${!pidvar}" 2>/dev/null; do
    if [ "$(now_ms)" -ge $deadline ]; then
      echo "road: $name did not end within $wait_ms ms (ROAD_WAIT_MS):" >&2
      cat "$run/steps/$name.txt" >&2
      return 1
    fi
    sleep 0.1
  done
  local code=0
  wait "${!pidvar}" || code=$?
  if [ $code -ne 0 ] || grep -q "^error:" "$run/steps/$name.txt"; then
    echo "road: $name ended with $code:" >&2
    cat "$run/steps/$name.txt" "$run/steps/$name.out" >&2
    return 1
  fi
}

# What the host folder's databases hold: "host report" as shell assignments
# (customers, orders, goods_lines, library), each step's new rows being the difference.
counts() {
  local out
  out=$("$folder/host" report "$folder")
  printf 'customers=%s orders=%s goods_lines=%s library=%s\n' \
    "$(sed -n 's/^customers (order rows): //p' <<<"$out")" "$(sed -n 's/^orders: //p' <<<"$out")" \
    "$(sed -n 's/^goods lines: //p' <<<"$out")" "$(sed -n 's/^goods library entries: //p' <<<"$out")"
}
# new PREFIX_BEFORE PREFIX_AFTER KEY: how many KEY rows the step added.
new() { local b="${1}_$3" a="${2}_$3"; echo $(( ${!a:-0} - ${!b:-0} )); }
# snapshot PREFIX: keeps the counts as PREFIX_customers, PREFIX_orders, ...
snapshot() {
  local k v kv
  for kv in $(counts); do
    k=${kv%%=*} v=${kv#*=}
    printf -v "${1}_$k" '%s' "${v:-0}"
  done
}

# The rows of a list in the first or the last dump of it in steps/NAME.txt: the programs
# keep their lists from run to run, so what a run did is the difference.
first_rows() { awk -v w="widget $2 " -v r="row $2 " 'index($0, w) == 1 { b++ } index($0, r) == 1 && b == 1 { n++ } END { print n + 0 }' "$run/steps/$1.txt"; }
last_rows() { awk -v w="widget $2 " -v r="row $2 " 'index($0, w) == 1 { n = 0 } index($0, r) == 1 { n++ } END { print n + 0 }' "$run/steps/$1.txt"; }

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

snapshot start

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
snapshot imported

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
snapshot downloaded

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
# "下载完成！已下载宝贝 3/3": written of listed
goods_progress=$(shown goods Label8 | sed -n 's|.* \([0-9]*/[0-9]*\)$|\1|p')
goods_progress=${goods_progress:-0/0}
snapshot goods

# ---- 4. a few orders shipped by pelvaro, their buyers' SMS sent by parlen ----
say "starting the SMS client and the shipping program"
start_program sms "$parlen" <<SCRIPT
wait loginForm
set ComboBox1 服务器三
set ComboBox2 demo
set Edit1 secret
pause
click BitBtn1
wait ListView1
dump ListView2 ListView3 ListView1
SCRIPT
await sms "^widget ListView1"
sms_sent_before=$(first_rows sms ListView3)
sms_failed_before=$(first_rows sms ListView2)

start_program shipping "$pelvaro" <<SCRIPT
wait TloginForm
set wwh seller
set wwmm secret
pause
click suiButton1
wait PageControl1
check CheckBox1 1
dump ListView2 ListView3 CheckBox1
SCRIPT
await shipping "^widget CheckBox1"
shipped_before=$(first_rows shipping ListView3)
ship_failed_before=$(first_rows shipping ListView2)

say "printing waybills and handing orders to the shipping program"
"$folder/host" ship "$folder" Pelmora-seller --limit "$shipped_orders" --timeout "$wait_ms" >"$run/steps/handed.txt"
handed=$(grep -c "^handed" "$run/steps/handed.txt" || true)
say "$handed orders handed over; shipping them"
if [ "$handed" -gt 0 ]; then
  tell shipping <<SCRIPT
waittext PageControl1 发货中的订单(0)
pause
dump ListView2 ListView3 PageControl1
SCRIPT
  await shipping "^widget PageControl1"
fi
shipped=$(($(last_rows shipping ListView3) - shipped_before))
ship_failed=$(($(last_rows shipping ListView2) - ship_failed_before))
# Leaving with failed orders (of this run or an earlier one) asks first.
if [ "$(last_rows shipping ListView2)" -gt 0 ]; then printf 'click BitBtn2\nanswer yes\n'; else echo "click BitBtn2"; fi | tell shipping
finish_program shipping

# Every SMS pelvaro handed on is in parlen's lists by now: wait for its queue to empty.
tell sms <<SCRIPT
waitrows ListView1 0
pause
dump ListView2 ListView3 ListView1
SCRIPT
await sms "^widget ListView1" 2
sms_sent=$(($(last_rows sms ListView3) - sms_sent_before))
sms_failed=$(($(last_rows sms ListView2) - sms_failed_before))
printf 'close msgForm\nanswer yes\n' | tell sms
finish_program sms

# ---- the summary, once every service has written its log ----
stop_services
shipments=$(grep -c "^shipment" "$run/market.log" || true)
gateway_sent=$(grep -c "^sent" "$run/gateways.log" || true)

echo
echo "Summary of the road (run folder $run)"
# What each step found, and what of it was new to the databases (a second run over the
# same folder reads everything again and adds nothing).
echo "  imported from the export files:  ${imported#*/} orders read; new: $(new start imported orders) orders," \
     "$(new start imported customers) customer rows, $(new start imported goods_lines) goods lines"
echo "  downloaded from the marketplace: $downloaded of $listed orders ($download_failed failed); new:" \
     "$(new imported downloaded orders) orders, $(new imported downloaded customers) customer rows," \
     "$(new imported downloaded goods_lines) goods lines"
goods_read=${goods_progress%%/*} goods_total=${goods_progress#*/}
echo "  goods read from the shop:        $goods_read of $goods_total on sale ($((goods_total - goods_read)) already in the library);" \
     "new: $(new downloaded goods library) library entries"
echo "  handed to pelvaro:               $handed orders, $shipped shipped, $ship_failed failed"
echo "  consignments on the marketplace: $shipments"
echo "  SMS sent by parlen:              $sms_sent ($sms_failed failed), $gateway_sent received by the gateway"
echo "  in the host folder's databases:"
"$folder/host" report "$folder" | sed 's/^/    /'
echo "  files written:"
for f in "$folder"/{mydatabase,sysdatabase,parlen}.mdb "$folder"/*.ini "$folder"/*.txt "$folder"/images \
         "$run"/market.log "$run"/gateways.log "$run"/steps/*.txt; do
  [ -e "$f" ] && echo "    $f"
done
