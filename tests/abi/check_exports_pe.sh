#!/usr/bin/env bash
# velno.dll's export table holds exactly the telescope class's members under
# GCC's names, the same members under their Visual C++ names, and the
# functions for drivers. GCC's names and the functions must match the list
# the Linux check compares with; the Visual C++ names must be the column of
# velno-msvc.exports for this architecture, must read back (llvm-undname) to
# that same list of members with the architecture's member convention, and
# must reach the very address of GCC's member (the constructor excepted: it
# has a wrapper that returns `this`).
# Usage: check_exports_pe.sh <objdump> <velno.dll> <exports.expected>
#                            <velno-msvc.exports> <i686|x86_64> [llvm-undname]
set -euo pipefail
objdump=$1
library=$2
expected=$3
msvc_table=$4
arch=$5
undname=${6:-llvm-undname}
failed=0
fail() {
    echo "$*"
    failed=1
}

dump=$("$objdump" -p "$library")
# "<rva> <name>" for every exported name.
exports=$(awk '
    /^Export Address Table/ { table = "address"; next }
    /^\[Ordinal\/Name Pointer\] Table/ { table = "names"; next }
    /^$/ { table = "" }
    table == "address" && /\+base\[/ {
        line = $0; gsub(/[][+]/, " ", line); split(line, f, " ")
        rva[f[1] + 0] = f[4]
    }
    table == "names" && /^[[:space:]]*\[ *[0-9]+\] / {
        line = $0; sub(/^[[:space:]]*\[ */, "", line); index_number = line + 0
        sub(/^[0-9]+\] /, "", line)
        print rva[index_number], line
    }' <<<"$dump")
if [ -z "$exports" ]; then
    echo "no export table found in $library"
    exit 1
fi

# GCC's names and the functions for drivers.
gcc=$(awk '$2 !~ /^\?/ { print $2 }' <<<"$exports" | c++filt | LC_ALL=C sort)
diff <(LC_ALL=C sort "$expected") <(echo "$gcc") ||
    fail "GCC's names and functions in $library differ from $expected (< expected, > actual)"

# The Visual C++ names: this architecture's column of the table.
case $arch in
    i686) column=1 convention=__thiscall ;;
    x86_64) column=2 convention=__cdecl ;;
    *) echo "unknown architecture $arch" && exit 1 ;;
esac
table=$(grep -v '^#' "$msvc_table" | awk 'NF == 3')
msvc=$(awk '$2 ~ /^\?/ { print $2 }' <<<"$exports" | LC_ALL=C sort)
diff <(awk -v c="$column" '{ print $c }' <<<"$table" | LC_ALL=C sort) <(echo "$msvc") ||
    fail "Visual C++ names in $library differ from $msvc_table (< table, > actual)"

# Read back, both columns: each the members of exports.expected, once.
members=$(grep '::' "$expected" | LC_ALL=C sort -u)
for c in 1 2; do
    want=$([ "$c" = 1 ] && echo __thiscall || echo __cdecl)
    demangled=$(awk -v c="$c" '{ print $c }' <<<"$table" | "$undname" | grep -v '^?' | grep -v '^$')
    wrong=$(grep -v -e "$want CTelescope::" <<<"$demangled" || true)
    [ -z "$wrong" ] || fail "not public $want members: $wrong"
    read_back=$(sed -e 's/^public: //' -e "s/^.*$want //" -e 's/class //g' -e 's/ &/\&/g' \
        -e 's/ \*/*/g' -e 's/(void)/()/' <<<"$demangled" | LC_ALL=C sort)
    diff <(echo "$members") <(echo "$read_back") ||
        fail "column $c of $msvc_table does not read back to the members of $expected" \
            "(< members, > read back): a member needs its line there"
done

# Each Visual C++ name reaches GCC's member itself, the constructor's wrapper
# excepted (it is exported by its Visual C++ name only).
while read -r i686_name x86_64_name symbol; do
    name=$([ "$column" = 1 ] && echo "$i686_name" || echo "$x86_64_name")
    msvc_rva=$(awk -v n="$name" '$2 == n { print $1 }' <<<"$exports")
    gcc_rva=$(awk -v n="$symbol" '$2 == n { print $1 }' <<<"$exports")
    if [ "$symbol" = VelnoMsvcConstructTelescope ]; then
        [ -z "$gcc_rva" ] || fail "the constructor's wrapper is exported by its own name"
    elif [ -n "$msvc_rva" ] && [ "$msvc_rva" != "$gcc_rva" ]; then
        fail "$name (at $msvc_rva) does not reach $symbol (at ${gcc_rva:-nothing})"
    fi
done <<<"$table"

[ "$failed" = 0 ] || exit 1
echo "exports match: GCC's and Visual C++'s ($convention) names of every member, and the functions"
