#!/usr/bin/env bash
# run.sh [--quick] [--check]: builds a Release tree into build/bench and runs every benchmark and
# measurement, printing one plain report on stdout (and into build/bench/report.txt); progress
# goes to stderr. --quick shortens every run to about a tenth, for a try-out only. --check exits
# 1 when a figure misses its goal (the report says which).
# Needs libbenchmark-dev, Xvfb, xdotool, mbpoll and ser2net besides the project's packages (scripts/setup.sh
# installs them all).
set -euo pipefail
cd "$(dirname "$0")/.."
quick=()
program_args=()
check=()
for arg in "$@"; do
  case $arg in
    --quick) quick=(--quick); program_args=(--seconds 6 --starts 3) ;;
    --check) check=(--check) ;;
    *) echo "usage: bench/run.sh [--quick] [--check]" >&2; exit 2 ;;
  esac
done

dir=build/bench
log=$dir/build.log
mkdir -p "$dir"
echo "bench: building Release into $dir (log: $log)" >&2
if ! bash scripts/build.sh "$dir" -DCMAKE_BUILD_TYPE=Release -DVELTRO9_SANITIZE=none \
     -DVELTRO9_BUILD_TESTS=OFF -DVELTRO9_BUILD_BENCH=ON >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  exit 1
fi

export QT_QPA_PLATFORM=offscreen
status=0
{
  echo "VELTRO-9 configuration tool: benchmark report"
  echo "date:    $(date -u '+%Y-%m-%d %H:%M:%S UTC')"
  echo "commit:  $(git rev-parse --short HEAD 2>/dev/null || echo unknown)$(git diff --quiet HEAD 2>/dev/null || echo ' (the tree has uncommitted changes)')"
  echo "machine: $(nproc) cores, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1), load average $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "build:   Release, no sanitizer"
  echo "Figures are measured, never asserted in tests; each \"goal\" note compares a figure with its target."
  echo
  echo "== 0. Core functions, ns per call (Google Benchmark, CPU time) =="
  "$dir/bench/core_bench" --benchmark_counters_tabular=true 2>/dev/null
  echo
  "$dir/bench/window_bench" "${quick[@]}" "${check[@]}" || status=1
  "$dir/bench/program_bench" "${program_args[@]}" "${check[@]}" || status=1
  "$dir/bench/sim_pacing" "${check[@]}" || status=1
  "$dir/bench/tuning_bench" "${quick[@]}" "${check[@]}" || status=1
  "$dir/bench/figures_bench" "${quick[@]}" "${check[@]}" || status=1
  "$dir/bench/capture_rate_bench" "${quick[@]}" || status=1
  "$dir/bench/flood_memory" "${quick[@]}" || status=1
  "$dir/bench/curves_memory" || status=1
  "$dir/bench/traffic_log_bench" "${quick[@]}" || status=1
  echo
  bash bench/cli_bench.sh "$dir" "${quick[@]}" "${check[@]}" || status=1
  echo
  bash bench/gateway_bench.sh "$dir" "${quick[@]}" "${check[@]}" || status=1
  exit $status
} | tee "$dir/report.txt"
exit "${PIPESTATUS[0]}"
