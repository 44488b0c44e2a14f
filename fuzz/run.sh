#!/usr/bin/env bash
# fuzz/run.sh SECONDS: builds the libFuzzer harnesses with clang into build/fuzz and runs each for
# SECONDS, one after the other at low priority, each from its seeds in the repository and a
# working corpus in build/fuzz/corpus/NAME. Prints one line per harness: runs, execs/s, coverage.
# A harness that finds a fault stops with its reproducer (crash-*) in build/fuzz/artifacts.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -ne 1 ] || ! [[ $1 =~ ^[0-9]+$ ]] || [ "$1" -eq 0 ]; then
  echo "usage: fuzz/run.sh SECONDS" >&2
  exit 2
fi
seconds=$1
dir=build/fuzz
mkdir -p "$dir/artifacts"
echo "fuzz: building into $dir (log: $dir/build.log)" >&2
if ! { cmake -S . -B "$dir" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
         -DVELTRO9_BUILD_FUZZ=ON -DVELTRO9_BUILD_APP=OFF -DVELTRO9_BUILD_TESTS=OFF &&
       cmake --build "$dir" -j 2; } >"$dir/build.log" 2>&1; then
  tail -n 40 "$dir/build.log" >&2
  exit 1
fi

# Every harness that fuzz/CMakeLists.txt builds, with its seeds in fuzz/corpus/NAME.
harnesses=(
  receive_notify_fuzz transaction_fuzz reply_store_fuzz ini_file_fuzz conversions_fuzz
  sim_announcement_fuzz backup_file_fuzz traffic_meaning_fuzz port_discovery_fuzz
  cli_options_fuzz sim_request_fuzz sim_state_file_fuzz
)

status=0
for name in "${harnesses[@]}"; do
  binary=fuzz/$name
  seeds=fuzz/corpus/$name
  work="$dir/corpus/$name"
  log="$dir/$name.log"
  mkdir -p "$work"
  echo "fuzz: $name for ${seconds} s (log: $log)" >&2
  if ! nice -n 10 "$dir/$binary" -max_total_time="$seconds" -print_final_stats=1 \
         -artifact_prefix="$dir/artifacts/$name-" "$work" "$seeds" >"$log" 2>&1; then
    echo "$name: FOUND A FAULT, see $log" 
    status=1
    continue
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  last=$(grep -E '^#[0-9]+' "$log" | tail -n 1)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  corpus=$(sed -n 's/.* corp: \([0-9]*\/[0-9a-zA-Z]*\).*/\1/p' <<<"$last")
  printf '%-22s %4s s  runs %10s  %7s exec/s  cov %5s  ft %6s  corpus %s\n' \
    "$name" "$seconds" "$runs" "$speed" "$cov" "$ft" "$corpus"
done
exit $status
