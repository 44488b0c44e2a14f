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

# harness binary : seeds in the repository
harnesses=(
  "fuzz/receive_notify_fuzz:fuzz/corpus/receive_notify_fuzz"
  "fuzz/transaction_fuzz:fuzz/corpus/transaction_fuzz"
  "fuzz/reply_store_fuzz:fuzz/corpus/reply_store_fuzz"
  "fuzz/ini_file_fuzz:fuzz/corpus/ini_file_fuzz"
  "fuzz/conversions_fuzz:fuzz/corpus/conversions_fuzz"
  "fuzz/sim_announcement_fuzz:fuzz/corpus/sim_announcement_fuzz"
  "fuzz/backup_file_fuzz:fuzz/corpus/backup_file_fuzz"
  "fuzz/traffic_meaning_fuzz:fuzz/corpus/traffic_meaning_fuzz"
  "fuzz/port_discovery_fuzz:fuzz/corpus/port_discovery_fuzz"
  "src/cli/fuzz/cli_options_fuzz:src/cli/fuzz/corpus"
  "src/sim/fuzz/sim_request_fuzzer:src/sim/fuzz/corpus"
  "src/sim/fuzz/sim_state_file_fuzz:src/sim/fuzz/state_file_corpus"
)

status=0
for entry in "${harnesses[@]}"; do
  binary=${entry%%:*}
  seeds=${entry#*:}
  name=$(basename "$binary")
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
