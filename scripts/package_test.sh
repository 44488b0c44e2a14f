#!/usr/bin/env bash
# Builds the Debian package (Release, build/package) and checks what a technician gets from it:
# its contents, its fields, lintian's verdict, and the installed programs' versions.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build/package
passed=0
failed=0

check() {  # check WHAT COMMAND...: runs COMMAND and counts the result under WHAT
  local what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
    echo "ok: $what"
  else
    failed=$((failed + 1))
    echo "FAILED: $what"
  fi
}

finish() {
  echo "package: $passed passed, $failed failed"
  ((failed == 0))
}

contains() { grep -qxF -- "$2" <<<"$1"; }

bash scripts/build.sh "$dir" -DCMAKE_BUILD_TYPE=Release -DVELTRO9_BUILD_TESTS=OFF
rm -f "$dir"/veltro9_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dir/CMakeCache.txt")
deb=$dir/veltro9_${version}_amd64.deb
check "the package is named $(basename "$deb")" test -f "$deb"
[ -f "$deb" ] || { finish; exit 1; }

programs=(veltro9 veltro9-sim)
# The command-line tool is packaged whenever the tree builds it.
[ -n "$(find "$dir/src" -name veltro9-cli -type f -perm -u+x -print -quit)" ] && programs+=(veltro9-cli)

listing=$(dpkg-deb -c "$deb" | awk '{print $6}')
pages=("${programs[@]/#/./usr/share/man/man1/}")
extras=(./usr/lib/udev/rules.d/70-veltro9-serial-adapters.rules)
[[ " ${programs[*]} " == *" veltro9-cli "* ]] && extras+=(./usr/share/bash-completion/completions/veltro9-cli)
for path in "${programs[@]/#/./usr/bin/}" "${pages[@]/%/.1.gz}" "${extras[@]}" \
  ./usr/share/applications/veltro9.desktop \
  ./usr/share/icons/hicolor/scalable/apps/veltro9.svg; do
  check "the package holds $path" contains "$listing" "$path"
done

check "the package's version is $version" test "$(dpkg-deb -f "$deb" Version)" = "$version"
check "the dependencies are computed (Qt Widgets among them)" \
  grep -q 'libqt6widgets6' <<<"$(dpkg-deb -f "$deb" Depends)"
check "the curve window's chart library is a dependency" \
  grep -q 'libqt6charts6' <<<"$(dpkg-deb -f "$deb" Depends)"
check "the description names the dialout group" grep -q 'dialout' <<<"$(dpkg-deb -f "$deb" Description)"

# lintian's findings are shown; only errors fail.
lintian_status=0
findings=$(lintian "$deb" 2>/dev/null) || lintian_status=$?
[ -z "$findings" ] || echo "$findings"
echo "lintian: $(grep -c '^E:' <<<"$findings" || true) errors, $(grep -c '^W:' <<<"$findings" || true) warnings"
check "lintian finds no errors" test "$lintian_status" -eq 0
check "lintian finds no warnings" test "$(grep -c '^W:' <<<"$findings" || true)" -eq 0

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"
check "the desktop entry validates" desktop-file-validate "$root/usr/share/applications/veltro9.desktop"
for program in "${programs[@]}"; do
  page=$root/usr/share/man/man1/$program.1.gz
  check "the man page of $program renders without warnings" \
    test -z "$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)"
done
rules=$root/usr/lib/udev/rules.d/70-veltro9-serial-adapters.rules
for adapter in 0403:6001 1a86:7523 10c4:ea60; do
  check "the udev rule lets the seat's user open $adapter and keeps ModemManager away" \
    grep -q "ATTRS{idVendor}==\"${adapter%:*}\", ATTRS{idProduct}==\"${adapter#*:}\", TAG+=\"uaccess\", ENV{ID_MM_DEVICE_IGNORE}=\"1\"" "$rules"
done
for program in "${programs[@]}"; do
  said=$(QT_QPA_PLATFORM=offscreen "$root/usr/bin/$program" --version 2>/dev/null) || said="(exit status $?)"
  check "the installed $program --version says \"$program $version\" (said \"$said\")" \
    test "$said" = "$program $version"
done

finish
