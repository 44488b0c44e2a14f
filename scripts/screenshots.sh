#!/usr/bin/env bash
# screenshots.sh [--sim] [BUILD_DIR] [OUT_DIR]: pictures of both windows, drawn offscreen, into
# OUT_DIR (default shots/): main-page1.png … main-page5.png, about.png, curves.png, tuning.png and
# traffic-log.png (and in English curves-en.png, curves-en-smallest.png, traffic-log-en.png, tuning-en.png;
# with --sim also tuning-large.png and tuning-large-en.png after a large step, tuning-auto.png and
# tuning-auto-en.png after an automatic tuning; tuning.png then follows a small step and "应用"),
# then in English: main-en-page1.png … main-en-page5.png and about-en.png, and the tabs marked after
# a backup was loaded (main-loaded.png, main-en-loaded.png). With --sim the window first reads a
# freshly started veltro9-sim, so the pages show a driver's values, and the live status shows its
# longest texts, a time-out's fault beside the widest control modes (main-status-hall.png,
# main-status-sensorless.png, main-en-status-hall.png, main-en-status-sensorless.png) and the widest
# fault (main-status-fault.png, main-en-status-fault.png).
set -euo pipefail
cd "$(dirname "$0")/.."
with_sim=0
if [ "${1:-}" = --sim ]; then with_sim=1; shift; fi
build=${1:-build/shots}
out=${2:-shots}
cmake -S . -B "$build" >/dev/null
if ((with_sim)); then
  cmake --build "$build" -j "$(nproc)" --target veltro9_screenshots veltro9-sim
  work=$(mktemp -d)
  XDG_RUNTIME_DIR=$work "$build/src/sim/veltro9-sim" --supply-voltage 36 >"$work/path" 2>"$work/log" &
  sim=$!
  trap 'kill $sim 2>/dev/null; wait $sim 2>/dev/null; rm -rf "$work"' EXIT
  for _ in $(seq 50); do [ -s "$work/path" ] && break; sleep 0.1; done
  QT_QPA_PLATFORM=offscreen "$build/tests/app/veltro9_screenshots" "$out" "$(head -n1 "$work/path")"
else
  cmake --build "$build" -j "$(nproc)" --target veltro9_screenshots
  QT_QPA_PLATFORM=offscreen "$build/tests/app/veltro9_screenshots" "$out"
fi
ls "$out"
