#!/usr/bin/env bash
# A MinGW consumer project finds the packaged install tree with
# find_package(velno), builds, and runs under wine beside velno.dll.
# Usage: package_consumer_test.sh <install tree> <toolchain file> <wine-run> <prefix>
set -euo pipefail
tree=$(realpath -m "$1")
toolchain=$2
wine_run=$3
prefix=$4
if [ ! -f "$tree/lib/cmake/velno/velnoConfig.cmake" ]; then
    echo "no install tree at $tree: build the windows_package target first"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake -S "$(dirname "$0")/package_consumer" -B "$work" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -Dvelno_DIR="$tree/lib/cmake/velno" >/dev/null
cmake --build "$work" >/dev/null
cp "$tree/bin/velno.dll" "$work/"
timeout 120 "$wine_run" "$prefix" "$work/consumer.exe" </dev/null
