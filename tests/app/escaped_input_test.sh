#!/usr/bin/env bash
# What a user typed comes back in the programs' messages with its control
# characters escaped: a name holding terminal escapes (set the window's
# title, clear the screen) is printed as text and does not act on the
# terminal. Usage: escaped_input_test.sh <telescopectl> <telescope-sim> [<velno-alpaca>]
set -uo pipefail
telescopectl=$1
sim=$2
alpaca=${3:-}
hostile=$'Vega\e]0;owned\a\e[2J'
shown='Vega\x1B]0;owned\x07\x1B[2J'
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
export XDG_CONFIG_HOME=$folder
failures=0

# check <what> <command>...: the command fails, names the input escaped and
# prints no escape or bell byte.
check() {
    local what=$1
    shift
    local output status
    output=$(timeout 60 "$@" </dev/null 2>&1)
    status=$?
    if ((status == 0)); then
        echo "FAIL $what: exit status 0"
        failures=$((failures + 1))
    elif [[ $output == *$'\e'* || $output == *$'\a'* ]]; then
        echo "FAIL $what: a control character reached the terminal: $(printf '%q' "$output")"
        failures=$((failures + 1))
    elif [[ $output != *"$shown"* ]]; then
        echo "FAIL $what: the input is not shown escaped: $output"
        failures=$((failures + 1))
    else
        echo "ok   $what"
    fi
}

check "telescopectl goto <name>" "$telescopectl" goto "$hostile"
check "telescopectl find <name>" "$telescopectl" find "$hostile"
check "telescopectl --port" "$telescopectl" --port "$hostile" status
check "telescopectl unknown command" "$telescopectl" "$hostile"
check "telescope-sim --protocol" "$sim" --protocol "$hostile"
check "telescope-sim --log" "$sim" --protocol lx200 --log "/nonexistent/$hostile"
if [[ -n $alpaca ]]; then
    check "velno-alpaca --listen" "$alpaca" --listen "$hostile"
    check "velno-alpaca unknown option" "$alpaca" "--$hostile"
fi
((failures == 0))
