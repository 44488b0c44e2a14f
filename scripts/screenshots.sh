#!/usr/bin/env bash
# screenshots.sh [BUILD_DIR] [OUT_DIR]: pictures of both windows, drawn offscreen, into OUT_DIR
# (default shots/): main-page1.png … main-page5.png and about.png.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/shots}
out=${2:-shots}
cmake -S . -B "$build" -DVELTRO9_BUILD_SIM=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target veltro9_screenshots
QT_QPA_PLATFORM=offscreen "$build/tests/app/veltro9_screenshots" "$out"
ls "$out"
