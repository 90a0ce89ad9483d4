#!/usr/bin/env bash
# CPU per position read through lx200.drv and nexstar.drv at 9600 and 115200
# baud, side by side with INDI's indi_lx200generic on the same simulator and
# line, in one run: the INDI reference before and after the drivers' runs, so
# that a change in the machine's load shows as a difference between the two.
# CPU is CPU time (CLOCK_PROCESS_CPUTIME_ID for the drivers, schedstat for
# INDI's driver process), not wall time: the machine is shared.
# Usage: bench/reader_cpu.sh [build-dir] [repetitions] [indi-seconds]
set -euo pipefail
build=${1:-build}
repetitions=${2:-3}
seconds=${3:-10}
here=$(dirname "$0")
"$here/indi_lx200_cpu.sh" "$build" "$seconds"
"$build/bin/driver_read_bench" --benchmark_filter='baud:(9600|115200)' \
    --benchmark_repetitions="$repetitions" --benchmark_counters_tabular=true
"$here/indi_lx200_cpu.sh" "$build" "$seconds"
