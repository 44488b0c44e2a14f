#!/usr/bin/env bash
# Cross-builds the tool for 64-bit Windows, packs it (zip and installer) and tests it under Wine.
#
#   scripts/windows.sh            everything: packages, Qt (cached), build, packages, Wine tests
#   scripts/windows.sh qt         only the static Qt (into the cache)
#   scripts/windows.sh build      Qt + cross build + packages, no Wine tests
#
# The static Qt is built once from Debian's source packages into $VELTRO9_QT_CACHE and reused while
# its version and configure options stay the same (a stamp file holds both).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
stage=${1:-all}
jobs=${VELTRO9_JOBS:-4}
qt_jobs=${VELTRO9_QT_JOBS:-6}
qt_version=6.4.2
cache=${VELTRO9_CACHE:-$HOME/.cache/veltro9}
qt_prefix=${VELTRO9_QT_CACHE:-$cache/qt-$qt_version-mingw}
build=${VELTRO9_WIN_BUILD:-$root/build/windows}
triplet=x86_64-w64-mingw32

log() { printf '\n== %s\n' "$*"; }

# ---------------------------------------------------------------------------------------------
# Packages
packages=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools
  wine64 wine nsis zip unzip xvfb xauth xdotool imagemagick
  cmake ninja-build dpkg-dev
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev qt6-charts-dev qt6-l10n-tools qt6-tools-dev
  fonts-wqy-microhei googletest ser2net python3 binutils
)

install_packages() {
  local missing=() p sudo_cmd=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  log "Installing: ${missing[*]}"
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# ---------------------------------------------------------------------------------------------
# Static Qt from Debian's source packages

qt_toolchain="$cache/mingw-toolchain.cmake"
qt_base_options=(
  -DBUILD_SHARED_LIBS=OFF
  -DQT_HOST_PATH=/usr
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
  -DFEATURE_tabletevent=OFF
  -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_freetype=OFF
  -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_libpng=OFF -DFEATURE_system_jpeg=OFF
  -DFEATURE_openssl=OFF -DFEATURE_testlib=ON
  -DCMAKE_BUILD_TYPE=Release
)
qt_modules=(qt6-base qt6-serialport qt6-charts)

write_toolchain() {
  mkdir -p "$cache"
  cat >"$qt_toolchain.new" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $triplet-gcc-posix)
set(CMAKE_CXX_COMPILER $triplet-g++-posix)
set(CMAKE_RC_COMPILER $triplet-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$triplet)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF
  if cmp -s "$qt_toolchain.new" "$qt_toolchain"; then rm "$qt_toolchain.new"; else mv "$qt_toolchain.new" "$qt_toolchain"; fi
}

qt_stamp_text() {
  printf 'qt %s\nmodules %s\noptions %s\ntoolchain %s\n' "$qt_version" "${qt_modules[*]}" \
    "${qt_base_options[*]}" "$(sha256sum "$qt_toolchain" | cut -d' ' -f1)"
}

# A private apt state with a deb-src twin of the machine's Debian entry, so that `apt-get source`
# works without touching the system's own apt lists.
fetch_qt_sources() {
  local src="$cache/src" apt="$cache/apt"
  mkdir -p "$src" "$apt/sources.list.d" "$apt/lists/partial"
  sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$apt/sources.list.d/debian-src.sources"
  local apt_opts=(-o Dir::Etc::SourceParts="$apt/sources.list.d" -o Dir::Etc::SourceList=/dev/null
    -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache")
  mkdir -p "$apt/cache/archives/partial"
  apt-get "${apt_opts[@]}" update -qq
  local m
  for m in "${qt_modules[@]}"; do
    [ -d "$src/$m-src" ] && continue
    (cd "$src" && apt-get "${apt_opts[@]}" source --download-only "$m" &&
      dpkg-source --no-check -x "$(ls "${m}_$qt_version"*.dsc | sort -V | tail -1)" "$m-src")
  done
}

build_qt() {
  write_toolchain
  if [ -f "$qt_prefix/.veltro9-stamp" ] && [ "$(cat "$qt_prefix/.veltro9-stamp")" = "$(qt_stamp_text)" ]; then
    log "Static Qt $qt_version found in $qt_prefix"
    return 0
  fi
  local started=$SECONDS
  fetch_qt_sources
  rm -rf "$qt_prefix" "$cache/qt-build"
  mkdir -p "$cache/qt-build"
  log "Building static Qt $qt_version (qtbase) into $qt_prefix"
  cmake -S "$cache/src/qt6-base-src" -B "$cache/qt-build/base" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$qt_toolchain" -DCMAKE_INSTALL_PREFIX="$qt_prefix" "${qt_base_options[@]}" \
    >"$cache/qt-build/base.configure.log"
  cmake --build "$cache/qt-build/base" -j"$qt_jobs" >"$cache/qt-build/base.build.log"
  cmake --install "$cache/qt-build/base" >/dev/null
  local m
  for m in qt6-serialport qt6-charts; do
    log "Building static Qt $qt_version ($m)"
    "$qt_prefix/bin/qt-cmake" -S "$cache/src/$m-src" -B "$cache/qt-build/$m" -G Ninja \
      -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF >"$cache/qt-build/$m.configure.log"
    cmake --build "$cache/qt-build/$m" -j"$qt_jobs" >"$cache/qt-build/$m.build.log"
    cmake --install "$cache/qt-build/$m" >/dev/null
  done
  qt_stamp_text >"$qt_prefix/.veltro9-stamp"
  rm -rf "$cache/qt-build"
  log "Static Qt built in $((SECONDS - started)) s"
}

install_packages
build_qt
[ "$stage" = qt ] && exit 0

# ---------------------------------------------------------------------------------------------
# GoogleTest from Debian's /usr/src/googletest, built with the same cross compiler
gtest_prefix="$cache/googletest-mingw"

build_gtest() {
  local stamp
  stamp="googletest $(dpkg-query -W -f='${Version}' googletest) $(sha256sum "$qt_toolchain" | cut -d' ' -f1)"
  [ -f "$gtest_prefix/.veltro9-stamp" ] && [ "$(cat "$gtest_prefix/.veltro9-stamp")" = "$stamp" ] && return 0
  log "Building GoogleTest for Windows into $gtest_prefix"
  rm -rf "$gtest_prefix" "$cache/gtest-build"
  cmake -S /usr/src/googletest -B "$cache/gtest-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$qt_toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$gtest_prefix" -DBUILD_GMOCK=ON >/dev/null
  cmake --build "$cache/gtest-build" -j"$jobs" >/dev/null
  cmake --install "$cache/gtest-build" >/dev/null
  echo "$stamp" >"$gtest_prefix/.veltro9-stamp"
  rm -rf "$cache/gtest-build"
}

# ---------------------------------------------------------------------------------------------
# The programs, cross-built against the static Qt; the MinGW runtime is linked in, so the
# programs need no DLL beside them.
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

cross_build() {
  log "Cross-building veltro9.exe, veltro9-cli.exe and veltro9-sim.exe"
  "$qt_prefix/bin/qt-cmake" -S "$root" -B "$build/programs" -G Ninja "${launcher[@]}" \
    -DCMAKE_BUILD_TYPE=Release -DVELTRO9_BUILD_SIM=ON -DVELTRO9_BUILD_TESTS=OFF \
    -DCMAKE_EXE_LINKER_FLAGS="-static -s" \
    -DQt6LinguistTools_DIR=/usr/lib/x86_64-linux-gnu/cmake/Qt6LinguistTools >"$build/programs.configure.log"
  cmake --build "$build/programs" -j"$jobs" --target veltro9 veltro9-cli veltro9-sim >"$build/programs.build.log" ||
    { tail -40 "$build/programs.build.log"; return 1; }
  log "Cross-building the core tests"
  cmake -S "$root/tests/windows" -B "$build/tests" -G Ninja "${launcher[@]}" -DCMAKE_TOOLCHAIN_FILE="$qt_toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DGTest_DIR="$gtest_prefix/lib/cmake/GTest" -DCMAKE_EXE_LINKER_FLAGS="-static" \
    >"$build/tests.configure.log"
  cmake --build "$build/tests" -j"$jobs" >"$build/tests.build.log" || { tail -40 "$build/tests.build.log"; return 1; }
}

# The Linux simulator and CLI that the Windows programs are checked against.
linux_build() {
  log "Building the Linux veltro9-sim and veltro9-cli"
  cmake -S "$root" -B "$build/linux" -G Ninja "${launcher[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DVELTRO9_BUILD_APP=OFF -DVELTRO9_BUILD_TESTS=OFF >"$build/linux.configure.log"
  cmake --build "$build/linux" -j"$jobs" --target veltro9-sim veltro9-cli >"$build/linux.build.log" ||
    { tail -40 "$build/linux.build.log"; return 1; }
}

# ---------------------------------------------------------------------------------------------
# Packages: a portable zip and the installer, both named with the project's one version.
version() { sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/programs/CMakeCache.txt"; }

package() {
  local v stage
  v=$(version)
  stage="$build/stage/veltro9-$v-win64"
  log "Packing veltro9 $v"
  rm -rf "$build/stage"
  mkdir -p "$stage"
  cp "$build/programs/src/app/veltro9.exe" "$build/programs/src/cli/veltro9-cli.exe" \
    "$build/programs/src/sim/veltro9-sim.exe" "$stage/"
  sed 's/$/\r/' "$root/packaging/windows/README.txt" | sed "s/@VERSION@/$v/" >"$stage/README.txt"
  sed 's/$/\r/' "$root/packaging/copyright" >"$stage/copyright.txt"
  rm -f "$build/veltro9-$v-win64.zip"
  (cd "$build/stage" && zip -qr9 "$build/veltro9-$v-win64.zip" "veltro9-$v-win64")
  makensis -V2 -DVERSION="$v" -DSTAGE="$stage" -DOUTFILE="$build/veltro9-setup-$v.exe" \
    "$root/packaging/windows/veltro9.nsi"
  ls -l "$build/veltro9-$v-win64.zip" "$build/veltro9-setup-$v.exe"
}

# ---------------------------------------------------------------------------------------------
# Tests under Wine. Wine's COM ports on a pseudo-terminal do not deliver received bytes, so the
# programs reach the Linux simulator through its Modbus TCP port and through ser2net.
work="$build/wine-work"
export WINEPREFIX="$build/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
children=()
failures=0

cleanup() {
  local pid
  for pid in "${children[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${children[@]}"; do wait "$pid" 2>/dev/null || true; done
  [ -d "$WINEPREFIX" ] && wineserver -k 2>/dev/null || true
}

check() {  # check NAME COMMAND...: runs the command, says PASS or FAIL
  local name=$1
  shift
  if "$@" >"$work/last.out" 2>&1; then
    echo "PASS $name"
  else
    echo "FAIL $name"
    sed 's/^/    /' "$work/last.out" | tail -50
    failures=$((failures + 1))
  fi
}

wait_for() {  # wait_for SECONDS COMMAND...: until the command succeeds
  local limit=$((SECONDS + $1))
  shift
  until "$@" 2>/dev/null; do
    ((SECONDS < limit)) || return 1
    sleep 0.2
  done
}

step() { "$@" || { echo "failed: $*" >&2; return 1; }; }

has_lines() { [ "$(wc -l <"$1")" -ge "$2" ]; }

start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  children+=($!)
  wait_for 20 test -s "$work/display"
  export DISPLAY=":$(cat "$work/display")"
}

# start_sim NAME [OPTION...]: a Linux simulator; $NAME_device is its pseudo-terminal and
# $NAME_tcp its Modbus TCP address.
start_sim() {
  local name=$1
  shift
  "$build/linux/src/sim/veltro9-sim" --tcp 0 "$@" >"$work/$name.out" 2>"$work/$name.log" &
  children+=($!)
  wait_for 20 has_lines "$work/$name.out" 2
  printf -v "${name}_device" '%s' "$(sed -n 1p "$work/$name.out")"
  printf -v "${name}_tcp" '%s' "$(sed -n 2p "$work/$name.out")"
}

# start_win_sim NAME [OPTION...]: veltro9-sim.exe under Wine, Modbus TCP only; $NAME_tcp is its
# address, $NAME_pid its process, its --verbose log in $work/NAME.log.
start_win_sim() {
  local name=$1
  shift
  (cd "$work" && exec wine "$build/programs/src/sim/veltro9-sim.exe" --tcp 0 "$@") >"$work/$name.out" 2>"$work/$name.log" &
  children+=($!)
  printf -v "${name}_pid" '%s' "$!"
  wait_for 60 has_lines "$work/$name.out" 1 || { cat "$work/$name.log"; return 1; }
  printf -v "${name}_tcp" '%s' "$(sed -n 1p "$work/$name.out" | tr -d '\r')"
}

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

start_ser2net() {  # start_ser2net DEVICE: $gateway is rtu+tcp://127.0.0.1:PORT
  local port
  port=$(free_port)
  printf '%%YAML 1.1\n---\nconnection: &veltro9\n  accepter: tcp,127.0.0.1,%s\n  connector: serialdev,%s,115200n81,local\n  options:\n    chardelay: false\n' \
    "$port" "$1" >"$work/ser2net.yaml"
  /usr/sbin/ser2net -n -c "$work/ser2net.yaml" >/dev/null 2>&1 &
  children+=($!)
  wait_for 20 bash -c "exec 3<>/dev/tcp/127.0.0.1/$port" || true
  gateway="rtu+tcp://127.0.0.1:$port"
}

linux_cli() { "$build/linux/src/cli/veltro9-cli" "$@"; }
# Windows' console writes CRLF; the texts are compared without it.
win_cli() { (cd "$work" && wine "$build/programs/src/cli/veltro9-cli.exe" "$@") | tr -d '\r'; }

# The Windows CLI says on its standard output what the Linux CLI says, and ends the same way.
same_output() {
  local linux_status=0 windows_status=0
  linux_cli "$@" >"$work/linux.out" || linux_status=$?
  win_cli "$@" >"$work/windows.out" 2>/dev/null || windows_status=$?
  diff "$work/linux.out" "$work/windows.out" && [ "$linux_status" = "$windows_status" ]
}

says() {  # says TEXT COMMAND...: the command's standard output holds TEXT, whatever its status
  local text=$1
  shift
  "$@" >"$work/said.out" 2>/dev/null || true
  grep -q -- "$text" "$work/said.out" || { cat "$work/said.out"; return 1; }
}

core_tests() {
  (cd "$work" && wine "$build/tests/core_tests.exe" --gtest_brief=1) | tr -d '\r' >"$work/core_tests.log" 2>&1
  local status=${PIPESTATUS[0]}
  grep -E '^\[  (PASSED|SKIPPED|FAILED)|tests from .* ran' "$work/core_tests.log"
  # A failure's own lines (where and what), so a run's log says why without the prefix at hand.
  ((status == 0)) || grep -E -A6 ': Failure$|error: ' "$work/core_tests.log" | head -40
  return "$status"
}

# Two backups hold the same pages byte for byte; where each came from (port, time) is their own.
same_pages() {
  local a b
  a=$(awk '/^\[/{skip = ($0 == "[BACKUP_SOURCE]")} !skip' "$1")
  b=$(awk '/^\[/{skip = ($0 == "[BACKUP_SOURCE]")} !skip' "$2")
  [ "$a" = "$b" ] || { diff <(printf '%s\n' "$a") <(printf '%s\n' "$b"); return 1; }
}

# The Linux CLI's backups of two simulators hold the same pages.
same_sim_pages() {
  step linux_cli backup "$work/sim-a.ini" -p "$1" >/dev/null || return 1
  step linux_cli backup "$work/sim-b.ini" -p "$2" >/dev/null || return 1
  same_pages "$work/sim-a.ini" "$work/sim-b.ini"
}

# Without --tcp, or with an option of the pseudo-terminal, veltro9-sim.exe says why and ends with 2.
win_sim_refuses() {
  local args status
  for args in "" "--tcp 0 --link COM7" "--tcp 0 --flood 1"; do
    status=0
    # shellcheck disable=SC2086 # the options are words
    (cd "$work" && wine "$build/programs/src/sim/veltro9-sim.exe" $args) >"$work/refused.out" 2>&1 || status=$?
    [ "$status" = 2 ] && grep -q "pseudo-terminal\|Modbus TCP only" "$work/refused.out" ||
      { echo "veltro9-sim.exe $args: status $status"; cat "$work/refused.out"; return 1; }
  done
}

# veltro9-sim.exe --state keeps a written parameter in its file (replaced whole, the Windows way)
# and starts with it again after it was killed.
win_sim_state() {
  local file="$work/win-sim-state.txt"
  rm -f "$file"
  start_win_sim stateful --state "Z:$file" || return 1
  step linux_cli set rate_current=777 -p "$stateful_tcp" >/dev/null || return 1
  wait_for 10 grep -q '=777$' "$file" || { cat "$file"; return 1; }
  wine taskkill /f /im veltro9-sim.exe >/dev/null 2>&1
  start_win_sim restarted --state "Z:$file" || return 1
  step says '"raw": 777' linux_cli get rate_current -p "$restarted_tcp" --json
}

# Ctrl+C (Wine hands a SIGINT on as one) ends veltro9-sim.exe with status 0, and its announcement
# goes with it.
win_sim_stops() {
  local announcement
  start_win_sim stopping || return 1
  announcement=$(grep -l -x "$stopping_tcp" "$WINEPREFIX"/drive_c/users/*/AppData/Local/veltro9-sim/*.port) ||
    { echo "no announcement of $stopping_tcp"; return 1; }
  kill -INT "$stopping_pid"
  wait_for 20 not_running "$stopping_pid" || { echo "still running after Ctrl+C"; return 1; }
  wait "$stopping_pid" || { echo "ended with status $?"; return 1; }
  test ! -e "$announcement" || { echo "$announcement is left behind"; return 1; }
}

# backup, diff, set, get and restore by the Windows CLI, each checked by the Linux CLI.
cli_round_trip() {
  local port=$1
  step linux_cli backup "$work/linux.ini" -p "$port" >/dev/null || return 1
  step win_cli backup windows.ini -p "$port" >/dev/null || return 1
  step same_pages "$work/linux.ini" "$work/windows.ini" || return 1
  step says '^no differences' win_cli diff windows.ini -p "$port" || return 1
  step win_cli set rate_current=1234 -p "$port" >/dev/null || return 1
  step says '"raw": 1234' linux_cli get rate_current -p "$port" --json || return 1
  step same_output get 40..44 -p "$port" || return 1
  step says '^1 key differs' win_cli diff windows.ini -p "$port" || return 1
  step win_cli restore windows.ini -p "$port" >/dev/null || return 1
  step linux_cli backup "$work/after.ini" -p "$port" >/dev/null || return 1
  step same_pages "$work/linux.ini" "$work/after.ini" || return 1
}

installer() {
  local v programs menu
  v=$(version)
  programs="$WINEPREFIX/drive_c/Program Files/veltro9"
  menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/VELTRO-9"
  wine "$build/veltro9-setup-$v.exe" /S || return 1
  test -f "$programs/veltro9.exe" && test -f "$programs/veltro9-cli.exe" && test -f "$programs/veltro9-sim.exe" &&
    test -f "$programs/uninstall.exe" || return 1
  ls "$menu" | grep -qE '^VELTRO-9 (驱动器配置|Configuration)\.lnk$' || { ls -la "$menu"; return 1; }
  # The simulator's entry starts it serving the port the README names.
  local sim_entry
  sim_entry=$(ls "$menu"/*.lnk | grep -E '/VELTRO-9 (模拟驱动器|Simulator)\.lnk$') || { ls -la "$menu"; return 1; }
  strings -el "$sim_entry" | grep -q -- '--tcp 1502' || { echo "$sim_entry does not start --tcp 1502"; return 1; }
  wine "$programs/veltro9-sim.exe" --version | tr -d '\r' | grep -q "$v" || return 1
  wine "$programs/veltro9-cli.exe" --version | tr -d '\r' | grep -q "$v" || return 1
  # The uninstaller copies itself away and returns at once; it is done when the folder is gone.
  wine "$programs/uninstall.exe" /S || return 1
  wait_for 60 test ! -e "$programs" && test ! -e "$menu"
}

# The window opens tcp://127.0.0.1:PORT, typed into its port box, and reads the driver: the
# simulator's log shows the requests, the screenshot what the window shows.
first_window() {
  (cd "$work" && exec wine "$build/programs/src/app/veltro9.exe") >"$work/first-window.log" 2>&1 &
  local pid=$!
  wait_for 60 xdotool search --name 'VELTRO-9' >/dev/null || true
  sleep 2
  wineserver -k 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

# The five reads the window makes: the motor page on open (auto-read), the identity, then the
# system, PID and communication pages as their tabs come up.
read_starts=("03 00 28" "03 00 00" "03 00 40" "03 00 4A" "03 00 50")
window_read_everything() {
  local start
  for start in "${read_starts[@]}"; do grep -q "tcp request: 01 $start" "$work/window.log" || return 1; done
}

# A fresh portable copy from the zip, in the given language (0 Chinese, 1 English), into the
# caller's `folder`.
portable_copy() {
  folder="$work/portable-$1"
  rm -rf "$folder" && mkdir -p "$folder"
  unzip -q "$build/veltro9-$(version)-win64.zip" -d "$folder"
  folder=$(echo "$folder"/veltro9-*-win64)
  printf '[LANGUAGE_PARA]\r\nlanguage=%s\r\n' "$2" >"$folder/paraset.ini"
}

# veltro9.exe started from the caller's `folder`, its log window-NAME.log; sets the caller's `pid`,
# `window` and the window's place `x`, `y` once it is mapped.
start_window() {
  (cd "$folder" && exec wine ./veltro9.exe) >"$work/window-$1.log" 2>&1 &
  pid=$!
  children+=($pid)
  wait_for 60 xdotool search --name 'VELTRO-9' >/dev/null || return 1
  sleep 3
  window=$(xdotool search --name 'VELTRO-9' | tail -1)
  read -r x y < <(xdotool getwindowgeometry "$window" | sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p')
}

# The window opens tcp://127.0.0.1:PORT typed into its port box and reads the driver's identity
# and pages: the simulator's log shows the requests, the screenshot what the window shows. The
# places clicked are the controls' places on the form (fixed size, a menu bar above); Xvfb runs
# no window manager, so the window has no frame.
window_reads() {
  local language=$1 shot=$2 folder window x y pid
  portable_copy "$language" "$language"
  start_sim window --verbose
  start_window "$language" || return 1
  xdotool mousemove $((x + 130)) $((y + 59)) click --repeat 3 1 key ctrl+a type --delay 20 "$window_tcp"
  xdotool key Return
  xdotool mousemove $((x + 427)) $((y + 90)) click 1  # open
  sleep 2
  xdotool mousemove $((x + 606)) $((y + 128)) click 1  # read the identity
  sleep 2
  xdotool mousemove $((x + 108)) $((y + 166)) click 1  # a field of the page, for ctrl+Tab
  local page
  for page in 1 2 3; do
    xdotool key ctrl+Tab
    sleep 2
  done
  wait_for 20 window_read_everything || { grep 'tcp request' "$work/window.log"; return 1; }
  sleep 1
  import -window root "$shot"
  echo "the window's requests:"
  grep 'tcp request' "$work/window.log"
  echo "screenshot $shot"
  # Closed as Windows closes a program (WM_CLOSE): it ends by itself, and paraset.ini beside it
  # keeps the port it opened.
  wine taskkill /im veltro9.exe >/dev/null 2>&1
  wait_for 30 not_running "$pid" || { echo "the window did not end after its close"; return 1; }
  wait "$pid" || { echo "the window ended with status $?"; return 1; }
  tr -d '\r' <"$folder/paraset.ini" | grep -qx "port1=$window_tcp" || { cat "$folder/paraset.ini"; return 1; }
  echo "closed; paraset.ini beside veltro9.exe holds port1=$window_tcp"
}

not_running() { ! kill -0 "$1" 2>/dev/null; }

# The window started while veltro9-sim.exe runs offers its tcp://127.0.0.1:PORT in the port list,
# after the COM ports: the last item, picked with the keyboard and opened, reads that simulator
# (its log shows the motor page's read). The screenshot shows the list open.
window_lists_simulator() {
  local shot=$1 folder window x y pid
  portable_copy list 1
  start_win_sim listed --verbose || return 1
  start_window list || return 1
  xdotool mousemove $((x + 130)) $((y + 59)) click 1 key alt+Down
  sleep 2
  import -window root "$shot"
  echo "screenshot $shot"
  xdotool key End Return
  sleep 1
  xdotool mousemove $((x + 427)) $((y + 90)) click 1  # open
  wait_for 30 grep -q "tcp request: 01 03 00 28" "$work/listed.log" || { grep 'tcp request' "$work/listed.log"; return 1; }
  echo "the list's last item opened $listed_tcp; the simulator's log holds $(grep -c 'tcp request' "$work/listed.log") request(s)"
  wine taskkill /im veltro9.exe >/dev/null 2>&1
  wait_for 30 not_running "$pid" || { echo "the window did not end after its close"; return 1; }
  tr -d '\r' <"$folder/paraset.ini" | grep -qx "port1=$listed_tcp" || { cat "$folder/paraset.ini"; return 1; }
}

wine_tests() {
  rm -rf "$work" "$WINEPREFIX"
  mkdir -p "$work"
  trap cleanup EXIT
  log "Wine prefix and display"
  wineboot -i >/dev/null 2>&1 || true
  start_xvfb
  log "Core tests under Wine"
  check "core tests" core_tests
  sed -n '/tests from .* ran\|PASSED\|SKIPPED/p' "$work/last.out" | sed 's/^/    /'
  log "veltro9-cli.exe against the Linux simulator"
  start_sim cli
  check "info over tcp:// matches the Linux CLI" same_output info -p "$cli_tcp"
  check "backup, diff, set, get, restore over tcp://" cli_round_trip "$cli_tcp"
  start_ser2net "$cli_device"
  check "info over rtu+tcp:// (ser2net) matches the Linux CLI" same_output info -p "$gateway" -b 115200
  check "backup, diff, set, get, restore over rtu+tcp://" cli_round_trip "$gateway"
  log "veltro9-sim.exe (Modbus TCP) under Wine"
  check "veltro9-sim.exe starts and says its address" start_win_sim winsim
  check "veltro9-sim.exe holds the Linux simulator's pages" same_sim_pages "$cli_tcp" "$winsim_tcp"
  check "info from veltro9-sim.exe: veltro9-cli.exe says what the Linux CLI says" same_output info -p "$winsim_tcp"
  check "backup, diff, set, get, restore against veltro9-sim.exe" cli_round_trip "$winsim_tcp"
  check "veltro9-sim.exe refuses what needs a pseudo-terminal" win_sim_refuses
  check "veltro9-sim.exe keeps its parameters in --state across a restart" win_sim_state
  check "veltro9-sim.exe ends on Ctrl+C and takes its announcement back" win_sim_stops
  log "The installer"
  check "silent install and uninstall" installer
  log "The window"
  mkdir -p "$build/screenshots"
  # A fresh prefix's first window is drawn only in part (Wine's first size of it, 640 wide).
  first_window
  check "window reads the simulator (中文)" window_reads 0 "$build/screenshots/window-zh.png"
  sed -n '/requests/,$p' "$work/last.out" | sed 's/^/    /'
  wineserver -k 2>/dev/null || true
  check "window reads the simulator (English)" window_reads 1 "$build/screenshots/window-en.png"
  sed -n '/requests/,$p' "$work/last.out" | sed 's/^/    /'
  wineserver -k 2>/dev/null || true
  check "window lists a running veltro9-sim.exe" window_lists_simulator "$build/screenshots/window-port-list.png"
  sed 's/^/    /' "$work/last.out"

  log "Wine tests: $failures failed"
  ((failures == 0))
}

mkdir -p "$build"
build_gtest
cross_build
linux_build
package
[ "$stage" = build ] && exit 0
wine_tests
