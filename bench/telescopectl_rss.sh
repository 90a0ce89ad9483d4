#!/usr/bin/env bash
# Memory of telescopectl with an open session: runs
# `telescopectl --simulator [protocol] --hold 3 status` a few times and reads
# VmRSS and VmHWM from /proc/<pid>/status while the session is held open
# (after the status reads, before the close). Prints one line per run and
# the median RSS. Usage: bench/telescopectl_rss.sh [build-dir] [lx200|nexstar] [runs]
set -euo pipefail
build=${1:-build}
protocol=${2:-lx200}
runs=${3:-5}
program="$build/bin/telescopectl"
[ -x "$program" ] || { echo "no $program: build the telescopectl target first" >&2; exit 2; }
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
values=()
for ((i = 1; i <= runs; i++)); do
    err="$config/err.$i"
    XDG_CONFIG_HOME="$config" "$program" --simulator "$protocol" --hold 3 status \
        </dev/null >/dev/null 2>"$err" &
    pid=$!
    for _ in $(seq 100); do
        grep -q "holding the session open" "$err" 2>/dev/null && break
        sleep 0.05
    done
    rss=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")
    hwm=$(awk '/^VmHWM/ {print $2}' "/proc/$pid/status")
    threads=$(awk '/^Threads/ {print $2}' "/proc/$pid/status")
    wait "$pid"
    echo "run $i: VmRSS ${rss} kB  VmHWM ${hwm} kB  threads ${threads}"
    values+=("$rss")
done
median=$(printf '%s\n' "${values[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
echo "median VmRSS with an open $protocol session: ${median} kB"
