#!/usr/bin/env bash
# telescopectl paddle used as a person would, in a terminal under tmux,
# against simulator.drv: an arrow starts a move north and the shown
# declination climbs, space stops it and the declination stays, q ends the
# run with status 0 and the mount still.
# Usage: paddle_tmux_test.sh <telescopectl>
set -euo pipefail
telescopectl=$1
command -v tmux >/dev/null || { echo "tmux is not installed"; exit 1; }

work=$(mktemp -d)
session="velno-paddle-$$"
export TMUX_TMPDIR=$work
cleanup() {
    tmux kill-server 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/config"
tmux new-session -d -s "$session" -x 200 -y 12 \
    "XDG_CONFIG_HOME='$work/config' '$telescopectl' --driver simulator.drv paddle; echo \"exit=\$?\" >'$work/exit'; sleep 30"

screen() { tmux capture-pane -p -t "$session"; }
# waits (at most 30 s, a hang guard) until the screen matches $1
wait_for() {
    local i
    for ((i = 0; i < 300; i++)); do
        screen | grep -q -- "$1" && return 0
        sleep 0.1
    done
    echo "FAIL: the screen never showed \"$1\"; it shows:"
    screen
    return 1
}
# The declination on the status line, in arcseconds.
declination() {
    screen | grep -o '[+-][0-9]*°[0-9]*'"'"'[0-9.]*"' | tail -1 |
        awk -F"[°'\"]" '{ s = substr($1, 1, 1) == "-" ? -1 : 1; d = $1 < 0 ? -$1 : $1;
                          printf "%.1f\n", s * (d * 3600 + $2 * 60 + $3) }'
}

wait_for "Hand paddle"
wait_for "stopped"
tmux send-keys -t "$session" 3   # find: fast enough to see within a second
tmux send-keys -t "$session" Up
wait_for "moving north"
first=$(declination)
sleep 1.5
second=$(declination)
awk -v a="$first" -v b="$second" 'BEGIN { exit !(b > a + 60) }' ||
    { echo "FAIL: moving north, the declination went from $first to $second"; screen; exit 1; }

tmux send-keys -t "$session" Space
wait_for "stopped"
sleep 1
third=$(declination)
sleep 1.5
fourth=$(declination)
awk -v a="$third" -v b="$fourth" 'BEGIN { d = b - a; exit !(d < 2 && d > -2) }' ||
    { echo "FAIL: stopped, the declination still went from $third to $fourth"; screen; exit 1; }

tmux send-keys -t "$session" q
for ((i = 0; i < 100; i++)); do
    [[ -s $work/exit ]] && break
    sleep 0.1
done
[[ $(cat "$work/exit" 2>/dev/null) == "exit=0" ]] ||
    { echo "FAIL: the paddle did not end with status 0"; screen; exit 1; }
screen | grep -q "Stopped." || { echo "FAIL: no \"Stopped.\" at the end"; screen; exit 1; }
echo "ok: moved north ($first\" -> $second\"), stopped ($third\" -> $fourth\"), ended"
