#!/usr/bin/env bash
# completion_test.sh CLI COMPLETION: the bash completion of veltro9-cli offers, for each line typed
# so far, what the program itself takes there.
set -u
cli=$1
source "$2"
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
ln -s "$cli" "$folder/veltro9-cli"
PATH=$folder:$PATH
failed=0

# expect "WORDS..." OFFERED [NOT-OFFERED]: completing the last word of WORDS offers OFFERED (and
# not NOT-OFFERED).
expect() {
    read -r -a COMP_WORDS <<<"$1"
    [[ $1 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _veltro9_cli
    local offered=" ${COMPREPLY[*]} "
    if [[ $offered != *" $2 "* ]] || { [ -n "${3:-}" ] && [[ $offered == *" $3 "* ]]; }; then
        echo "FAILED: '$1' offers [${COMPREPLY[*]}]; expected $2${3:+, not $3}"
        failed=1
    fi
}

expect "veltro9-cli " readdress
expect "veltro9-cli ge" get set
expect "veltro9-cli get rate_c" rate_current
expect "veltro9-cli get 45 k" kp
expect "veltro9-cli set pol" polse=
expect "veltro9-cli backup --ti" --timeout
expect "veltro9-cli backup --" --address --dry-run
expect "veltro9-cli -p /dev/ttyUSB0 info --pa" --parity
expect "veltro9-cli info --parity 8" 8E1
expect "veltro9-cli tune --style " standard
expect "veltro9-cli step --" --yes --with-link
exit $failed
