#!/usr/bin/env bash
# gateway_bench.sh BUILD_DIR [--quick] [--check]: veltro9-cli through network gateways on 127.0.0.1,
# the real programs as a user runs them.
#  - 10,000 live-status reads (monitor) through Debian's ser2net in front of veltro9-sim, every
#    reply split into pieces with a gap between them: framing errors, lost replies and their median
#    round trip;
#  - the median round trip (from --trace: request sent to reply taken) through ser2net against the
#    direct pseudo-terminal in the same run, and over Modbus TCP to veltro9-sim --tcp;
#  - the time from a restarted ser2net listening again to the monitor's next good reading.
# Prints a report section on stdout; never asserted anywhere. --check exits 1 when a figure misses
# its goal, and each missed goal is said as "MISSED" in its line.
set -euo pipefail
dir=$1; shift
reads=10000
trips=1000
check=0
for arg in "$@"; do
  case $arg in
    --quick) reads=1000; trips=200 ;;
    --check) check=1 ;;
    *) echo "usage: gateway_bench.sh BUILD_DIR [--quick] [--check]" >&2; exit 2 ;;
  esac
done
missed=0
verdict() { if awk -v f="$1" -v g="$2" 'BEGIN {exit !(f <= g)}'; then echo "met"; else echo "MISSED"; fi; }
cli=$dir/src/cli/veltro9-cli
sim=$dir/src/sim/veltro9-sim
ser2net=/usr/sbin/ser2net
work=$(mktemp -d)
sim_pid=
gw_pid=
monitor_pid=
cleanup() {
  for pid in "$monitor_pid" "$gw_pid" "$sim_pid"; do [ -z "$pid" ] || kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

echo "== veltro9-cli through network gateways on 127.0.0.1 =="
if [ ! -x "$ser2net" ]; then
  echo "  ser2net: not installed (scripts/setup.sh installs it): MISSED"
  [ "$check" = 0 ] || exit 1
  exit 0
fi

start_sim() {  # start_sim ARGS...: sets $pty and $tcp
  [ -z "$sim_pid" ] || { kill "$sim_pid"; wait "$sim_pid" 2>/dev/null || true; }
  VELTRO9_SIM_DIR=$work/announce "$sim" --tcp 0 "$@" >"$work/sim.out" 2>"$work/sim.err" &
  sim_pid=$!
  for _ in $(seq 100); do [ "$(wc -l <"$work/sim.out")" -ge 2 ] && break; sleep 0.05; done
  pty=$(sed -n 1p "$work/sim.out")
  tcp=$(sed -n 2p "$work/sim.out")
}

# Read from the kernel's socket table, not by connecting: ser2net takes one client at a time, and a
# probe that holds the slot while the monitor reconnects has ser2net turn the monitor away.
listening() {
  local hex
  hex=$(printf '%04X' "$1")
  awk -v port=":$hex" '$4 == "0A" && substr($2, length($2) - 4) == port {found = 1} END {exit !found}' /proc/net/tcp
}

free_port() {
  local p
  while :; do
    p=$(( 20000 + RANDOM % 40000 ))
    listening "$p" || { echo "$p"; return; }
  done
}

start_gateway() {  # start_gateway PORT: ser2net in front of $pty, passing bytes on at once
  cat >"$work/ser2net.yaml" <<YAML
%YAML 1.1
---
connection: &bench
  accepter: tcp(nodelay),127.0.0.1,$1
  connector: serialdev,$pty,115200n81,local
  options:
    chardelay: false
YAML
  "$ser2net" -n -c "$work/ser2net.yaml" -P "$work/ser2net.pid" >/dev/null 2>&1 &
  gw_pid=$!
  for _ in $(seq 200); do listening "$1" && return; sleep 0.01; done
}

stop_gateway() { kill "$gw_pid"; wait "$gw_pid" 2>/dev/null || true; gw_pid=; }

# The median of the round trips in a --trace (request "->" to reply "<-"), in ms.
trace_median() {
  awk '$3 == "->" {sent = $1} $3 == "<-" && sent {print $1 - sent; sent = 0}' "$1" |
    sort -n | awk '{v[NR]=$1} END {printf "%.3f", (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'
}

monitor() {  # monitor PORT COUNT CSV [TRACE]: a reading every 5 ms (a reading's wire time at 115200 is 4 ms)
  "$cli" monitor --port "$1" --baud 115200 --interval 5 --count "$2" --csv "$3" --timeout 300 \
    2>"${4:-/dev/null}" --trace >/dev/null || true
}

port=$(free_port)

# Every reply in pieces of 8 bytes, 1 ms apart: ser2net hands each on as it comes.
start_sim --split 8 --split-gap 1
start_gateway "$port"
monitor "rtu+tcp://127.0.0.1:$port" "$reads" "$work/split.csv" "$work/split.trace"
good=$(awk -F, 'NR > 1 && $NF == "ok"' "$work/split.csv" | wc -l)
failed=$(awk -F, 'NR > 1 && $NF != "ok"' "$work/split.csv" | wc -l)
lost=$(( reads - good - failed ))
split_verdict=met
{ [ "$good" = "$reads" ] && [ "$failed" = 0 ]; } || { split_verdict=MISSED; missed=1; }
echo "  $reads live-status reads through ser2net, every reply in pieces of 8 bytes 1 ms apart:" \
     "$good good, $failed failed (framing errors), $lost never read (goal: all good: $split_verdict)"
awk -F, 'NR > 1 && $NF != "ok" {print $NF}' "$work/split.csv" | sort | uniq -c | sed 's/^/    failed: /'
# A reply in pieces: all but the first wait for nothing but the 1 ms gaps when both ends send at
# once and acknowledge at once (tcp(nodelay), TCP_NODELAY and quick ACKs), not for a delayed ACK.
split_ms=$(trace_median "$work/split.trace")
split_verdict=$(verdict "$split_ms" 6)
[ "$split_verdict" = met ] || missed=1
echo "  median round trip of those reads, each reply in pieces of 8 bytes 1 ms apart: $split_ms ms" \
     "(goal: at most 6 ms, no delayed ACK of 40 ms: $split_verdict)"
stop_gateway

# Round trips without pieces, the three ways in, one after the other in the same run.
start_sim
start_gateway "$port"
monitor "$pty" "$trips" "$work/pty.csv" "$work/pty.trace"
monitor "rtu+tcp://127.0.0.1:$port" "$trips" "$work/gw.csv" "$work/gw.trace"
monitor "$tcp" "$trips" "$work/tcp.csv" "$work/tcp.trace"
pty_ms=$(trace_median "$work/pty.trace")
gw_ms=$(trace_median "$work/gw.trace")
tcp_ms=$(trace_median "$work/tcp.trace")
extra=$(awk -v a="$gw_ms" -v b="$pty_ms" 'BEGIN {printf "%.3f", a - b}')
gw_verdict=$(verdict "$extra" 1.5)
tcp_verdict=$(verdict "$tcp_ms" 1.0)
[ "$gw_verdict" = met ] || missed=1
[ "$tcp_verdict" = met ] || missed=1
echo "  median round trip over $trips live-status reads: pseudo-terminal $pty_ms ms, through ser2net $gw_ms ms" \
     "(+$extra ms; goal: within 1.5 ms: $gw_verdict)"
echo "  median round trip over $trips live-status reads, Modbus TCP to veltro9-sim --tcp: $tcp_ms ms" \
     "(goal: at most 1 ms: $tcp_verdict)"

# ser2net restarted under a running monitor: from listening again to the next good reading.
"$cli" monitor --port "rtu+tcp://127.0.0.1:$port" --baud 115200 --interval 20 --count 1000000 \
  --csv "$work/restart.csv" 2>"$work/restart.err" >/dev/null &
monitor_pid=$!
sleep 1
stop_gateway
sleep 0.5
rows_before=$(awk -F, '$NF == "ok"' "$work/restart.csv" | wc -l)
start_gateway "$port"
t0=$(date +%s%N)
back_ms=
for _ in $(seq 1000); do
  if [ "$(awk -F, '$NF == "ok"' "$work/restart.csv" | wc -l)" -gt "$rows_before" ]; then
    back_ms=$(( ($(date +%s%N) - t0) / 1000000 )); break
  fi
  sleep 0.005
done
kill -INT "$monitor_pid" 2>/dev/null || true
wait "$monitor_pid" 2>/dev/null || true
monitor_pid=
if [ -z "$back_ms" ]; then
  echo "  reconnect after ser2net restarted: no good reading within 5 s: MISSED"
  missed=1
else
  back_verdict=$(verdict "$back_ms" 2000)
  [ "$back_verdict" = met ] || missed=1
  echo "  reconnect after ser2net restarted: next good reading $back_ms ms after it listened again" \
       "(said $(grep -c 'dropped; connecting again' "$work/restart.err") time(s); goal: within 2 s: $back_verdict)"
fi
[ "$check" = 0 ] || exit "$missed"
