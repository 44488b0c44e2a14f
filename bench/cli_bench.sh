#!/usr/bin/env bash
# cli_bench.sh BUILD_DIR [--quick] [--check]: veltro9-cli against veltro9-sim --wire-time at 115200 baud.
#  - backup of the four pages: the exchange (first request sent to last reply, from --trace) against
#    the wire time of its frames, and the whole run against Debian's mbpoll reading the same blocks;
#  - scan of 247 addresses at 115200 and at 9600 with no driver answering, against the least time
#    the line's rules allow.
# Prints a report section on stdout; never asserted anywhere. --check exits 1 when a figure misses
# its goal, and each missed goal is said as "MISSED" in its line.
set -euo pipefail
dir=$1; shift
runs=20
check=0
for arg in "$@"; do
  case $arg in
    --quick) runs=4 ;;
    --check) check=1 ;;
    *) echo "usage: cli_bench.sh BUILD_DIR [--quick] [--check]" >&2; exit 2 ;;
  esac
done
missed=0
# verdict FIGURE GOAL: "met" when FIGURE <= GOAL, else "MISSED".
verdict() { if awk -v f="$1" -v g="$2" 'BEGIN {exit !(f <= g)}'; then echo "met"; else echo "MISSED"; fi; }
cli=$dir/src/cli/veltro9-cli
sim=$dir/src/sim/veltro9-sim
work=$(mktemp -d)
sim_pid=
cleanup() {
  [ -z "$sim_pid" ] || kill "$sim_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

start_sim() {  # start_sim ARGS...: sets $port
  [ -z "$sim_pid" ] || { kill "$sim_pid"; wait "$sim_pid" 2>/dev/null || true; }
  VELTRO9_SIM_DIR=$work/announce "$sim" "$@" >"$work/sim.out" 2>"$work/sim.err" &
  sim_pid=$!
  for _ in $(seq 100); do [ -s "$work/sim.out" ] && break; sleep 0.05; done
  port=$(head -n 1 "$work/sim.out")
}

now_ns() { date +%s%N; }
median() { sort -n | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }

echo "== veltro9-cli against veltro9-sim --wire-time, 115200 8N1 =="
start_sim --wire-time
# The driver's own link to 115200 (list item 4): the simulator then paces its replies at that speed.
"$cli" set usart_baudrate=4 --port "$port" >/dev/null

# The four page reads: 8-byte requests; replies of 5 + 2n bytes for 18, 9, 6 and 10 registers.
bytes=$((4 * 8 + (5 + 36) + (5 + 18) + (5 + 12) + (5 + 20)))
wire_ms=$(awk -v b="$bytes" 'BEGIN {printf "%.2f", b * 10 * 1000 / 115200}')
echo "backup: 4 requests, $bytes bytes on the wire = $wire_ms ms at 115200 baud (10 bits a byte)"

exchange=()
whole=()
for _ in $(seq "$runs"); do
  t0=$(now_ns)
  "$cli" backup "$work/b.ini" --port "$port" --baud 115200 --trace 2>"$work/trace" >/dev/null
  t1=$(now_ns)
  whole+=("$(( (t1 - t0) / 1000 ))")
  # From the first request's timestamp to the last reply's.
  exchange+=("$(awk '$3 == "->" && !first {first = $1} $3 == "<-" {last = $1} END {printf "%d", (last - first) * 1000}' "$work/trace")")
done
ex_ms=$(printf '%s\n' "${exchange[@]}" | median | awk '{printf "%.2f", $1 / 1000}')
ex_ratio=$(awk -v a="$ex_ms" -v w="$wire_ms" 'BEGIN {printf "%.2f", a / w}')
floor_ms=$("$dir/bench/bare_exchange" "$port" "$runs")
cli_ms=$(printf '%s\n' "${whole[@]}" | median | awk '{printf "%.1f", $1 / 1000}')
ex_verdict=$(verdict "$ex_ratio" 1.2)
[ "$ex_verdict" = met ] || missed=1
echo "  veltro9-cli backup, exchange (first request to last reply): median $ex_ms ms over $runs runs" \
     "= ${ex_ratio}x the wire time (goal: at most 1.2x: $ex_verdict)"
echo "  the simulator's own pace, the same exchanges as bare blocking writes and reads: median $floor_ms ms" \
     "= $(awk -v a="$floor_ms" -v w="$wire_ms" 'BEGIN {printf "%.2f", a / w}')x the wire time"
echo "  veltro9-cli backup, whole run (process start to exit):      median $cli_ms ms"

if command -v mbpoll >/dev/null; then
  mb=()
  for _ in $(seq "$runs"); do
    t0=$(now_ns)
    for block in "40 18" "64 9" "74 6" "80 10"; do
      set -- $block
      mbpoll -m rtu -b 115200 -P none -a 1 -0 -r "$1" -c "$2" -1 -o 1 "$port" >/dev/null
    done
    t1=$(now_ns)
    mb+=("$(( (t1 - t0) / 1000 ))")
  done
  mb_ms=$(printf '%s\n' "${mb[@]}" | median | awk '{printf "%.1f", $1 / 1000}')
  mb_ratio=$(awk -v a="$cli_ms" -v b="$mb_ms" 'BEGIN {printf "%.2f", a / b}')
  mb_verdict=$(verdict "$mb_ratio" 0.999)
  [ "$mb_verdict" = met ] || missed=1
  echo "  mbpoll, the same 4 blocks (4 runs of mbpoll -1):            median $mb_ms ms" \
       "(veltro9-cli takes ${mb_ratio}x of it; goal: below 1: $mb_verdict)"
else
  echo "  mbpoll: not installed (scripts/setup.sh installs it)"
fi

echo
echo "== veltro9-cli monitor --interval 200, 115200 8N1: the period from one reading's start to the next =="
"$cli" monitor --port "$port" --baud 115200 --interval 200 --count 26 --csv "$work/live.csv" >/dev/null
# The rows' UTC times (hh:mm:ss.zzz) to milliseconds; the mean period over 25 gaps.
period=$(awk -F, 'NR > 1 {split(substr($1, 12, 12), t, ":"); ms = (t[1] * 3600 + t[2] * 60 + t[3]) * 1000;
                   if (prev) {sum += ms - prev; n++}; prev = ms} END {printf "%.1f", sum / n}' "$work/live.csv")
period_verdict=$(verdict "$(awk -v p="$period" 'BEGIN {d = p - 200; print (d < 0 ? -d : d)}')" 2)
[ "$period_verdict" = met ] || missed=1
echo "  mean period over 25 readings: $period ms (goal: 200 ms within 2 ms: $period_verdict)"

echo
start_sim --silent
for baud in 115200 9600; do
  echo
  echo "== veltro9-cli scan, 247 addresses at $baud 8N1, no driver answering (veltro9-sim --silent) =="
  t0=$(now_ns)
  "$cli" scan --port "$port" --baud "$baud" --address 1-247 >/dev/null 2>&1 || true
  t1=$(now_ns)
  # The least a silent address costs by the line's rules: the request on the wire, a driver's
  # turn-round (20 ms, or 24 characters where that is longer), the reply's first character, then the
  # late-reply quiet (24 characters, 8 ms at the least) before the next address.
  least=$(awk -v b="$baud" 'function ms(c) {return c * 10 * 1000 / b}
    function up(x) {return x == int(x) ? x : int(x) + 1}
    BEGIN {turn = up(ms(24)); if (turn < 20) turn = 20; quiet = up(ms(24)); if (quiet < 8) quiet = 8;
           printf "%.2f", 247 * (up(ms(9)) + turn + quiet) / 1000}')
  scan_s=$(awk -v t="$(( (t1 - t0) / 1000 ))" 'BEGIN {printf "%.2f", t / 1e6}')
  scan_verdict=$(verdict "$scan_s" "$(awk -v l="$least" 'BEGIN {print l * 1.15}')")
  [ "$scan_verdict" = met ] || missed=1
  echo "  scan: $scan_s s against the line's least $least s (goal: within 15 % of it: $scan_verdict;" \
       "the window's fixed time-out would take 247 x 1 s)"
done
[ "$check" = 0 ] || exit "$missed"
