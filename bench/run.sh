#!/usr/bin/env bash
# run.sh [--quick]: builds a Release tree into build/bench and runs every benchmark and
# measurement, printing one plain report on stdout (and into build/bench/report.txt); progress
# goes to stderr. --quick shortens every run to about a tenth, for a try-out only.
# Needs libbenchmark-dev besides the project's packages (scripts/setup.sh installs them all).
set -euo pipefail
cd "$(dirname "$0")/.."
quick=()
idle_seconds=30
if [ "${1:-}" = "--quick" ]; then
  quick=(--quick)
  idle_seconds=3
elif [ $# -gt 0 ]; then
  echo "usage: bench/run.sh [--quick]" >&2
  exit 2
fi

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
{
  echo "VELTRO-9 configuration tool: benchmark report"
  echo "date:    $(date -u '+%Y-%m-%d %H:%M:%S UTC')"
  echo "commit:  $(git rev-parse --short HEAD 2>/dev/null || echo unknown)$(git diff --quiet HEAD 2>/dev/null || echo ' (the tree has uncommitted changes)')"
  echo "machine: $(nproc) cores, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1), load average $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "build:   Release, no sanitizer"
  echo "Figures are measured, never asserted; a \"goal\" note only compares them with the target."
  echo
  echo "== 0. Core functions, ns per call (Google Benchmark, CPU time) =="
  "$dir/bench/core_bench" --benchmark_counters_tabular=true 2>/dev/null
  echo
  "$dir/bench/window_bench" "${quick[@]}"
  "$dir/bench/program_cpu" "$idle_seconds"
} | tee "$dir/report.txt"
