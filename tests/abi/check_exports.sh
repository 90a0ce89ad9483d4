#!/usr/bin/env bash
# The library's dynamic symbol table holds exactly the telescope class's
# members and the functions for drivers.
set -euo pipefail
library=$1
expected=$2
actual=$(nm -D --defined-only "$library" | awk '{print $3}' | c++filt | LC_ALL=C sort)
if ! diff <(LC_ALL=C sort "$expected") <(echo "$actual"); then
    echo "exports of $library differ from $expected (< expected, > actual)"
    exit 1
fi
echo "exports match"
