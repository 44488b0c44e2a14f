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
sim_out=$(mktemp)
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  rm -f "$sim_out"
}
trap cleanup EXIT
if [ "$with_sim" = 1 ]; then
  # The simulator prints its device path on its first line; its parameters survive a restart.
  build/release/src/sim/veltro9-sim --state "${XDG_STATE_HOME:-$HOME/.local/state}/veltro9-sim.state" >"$sim_out" &
  sim_pid=$!
  for _ in $(seq 50); do [ -s "$sim_out" ] && break; sleep 0.1; done
  echo "Simulated driver on $(head -n 1 "$sim_out"): choose \"$(head -n 1 "$sim_out") VELTRO-9 模拟驱动器\" in 串口号."
fi
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: starting under Xvfb." >&2
  exec_prefix=(xvfb-run -a)
else
  exec_prefix=()
fi
"${exec_prefix[@]}" build/release/src/app/veltro9
