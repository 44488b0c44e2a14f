#!/usr/bin/env bash
# Sets up, builds and starts the configuration tool. Unless told otherwise (--no-sim) it also
# starts the simulated driver, which the port list then offers as "VELTRO-9 模拟驱动器".
set -euo pipefail
cd "$(dirname "$0")/.."
with_sim=1
[ "${1:-}" = "--no-sim" ] && with_sim=0

bash scripts/setup.sh
bash scripts/build.sh build/release -DCMAKE_BUILD_TYPE=Release -DVELTRO9_BUILD_TESTS=OFF

sim_pid=
cleanup() { [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null; wait 2>/dev/null || true; }
trap cleanup EXIT
if [ "$with_sim" = 1 ]; then
  build/release/src/sim/veltro9-sim --state "$HOME/.local/state/veltro9-sim.state" > >(head -n 1 | sed 's/^/Simulated driver on /') &
  sim_pid=$!
  sleep 0.5
fi
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: starting under Xvfb." >&2
  exec_prefix=(xvfb-run -a)
else
  exec_prefix=()
fi
"${exec_prefix[@]}" build/release/src/app/veltro9
