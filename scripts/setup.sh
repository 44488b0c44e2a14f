#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12, when it is missing.
set -euo pipefail

# libqt6opengl6-dev: Qt Charts' CMake files need it, but qt6-charts-dev does not depend on it.
packages=(
  cmake g++ clang pkg-config make
  qt6-base-dev qt6-serialport-dev libqt6serialport6 qt6-charts-dev libqt6charts6 libqt6opengl6-dev qt6-qpa-plugins
  qt6-l10n-tools qt6-tools-dev qt6-translations-l10n
  libmodbus-dev libgtest-dev libgmock-dev libbenchmark-dev
  libclang-rt-14-dev
  fonts-dejavu-core fonts-wqy-microhei xvfb xauth
  libxcb1-dev xdotool
  mbpoll
  ser2net
  dpkg-dev file lintian desktop-file-utils
  python3-jsonschema
  locales
)

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The tests of numbers read and shown under a decimal comma need such a locale; a technician's
# laptop in German is an ordinary case.
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  echo "Generating the de_DE.UTF-8 locale"
  "${sudo_cmd[@]}" sed -i 's/^# *\(de_DE\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -qx 'de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
  "${sudo_cmd[@]}" locale-gen >/dev/null
fi
