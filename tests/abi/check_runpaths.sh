#!/usr/bin/env bash
# Every ELF program and library built under the given folder names only
# absolute or $ORIGIN-based folders in its RUNPATH/RPATH. The loader reads an
# empty entry (RUNPATH "::" or a trailing ":") as the working folder and a
# relative one against it, so either would load a library planted in
# whatever folder the program is started from.
set -euo pipefail
tree=$1
checked=0
faults=0
while IFS= read -r -d '' file; do
    [[ $(head -c 4 "$file" | od -An -c | tr -d ' ') == '177ELF' ]] || continue
    while IFS= read -r entries; do
        # Split on ':' keeping empty entries (a leading, trailing or doubled ':').
        IFS=: read -r -a parts <<<"$entries:"
        for entry in "${parts[@]}"; do
            if [[ -z $entry ]]; then
                echo "$file: an empty RUNPATH entry in [$entries]"
                faults=$((faults + 1))
            elif [[ $entry != /* && $entry != '$ORIGIN' && $entry != '$ORIGIN/'* ]]; then
                echo "$file: a relative RUNPATH entry '$entry' in [$entries]"
                faults=$((faults + 1))
            fi
        done
    done < <(readelf -d "$file" 2>/dev/null | sed -n 's/.*(\(RUNPATH\|RPATH\)).*: \[\(.*\)\]$/\2/p')
    checked=$((checked + 1))
done < <(find "$tree" -path '*/CMakeFiles' -prune -o -type f \( -perm -u+x -o -name '*.so*' -o -name '*.drv' \) -print0)
if ((checked == 0)); then
    echo "no ELF file found under $tree"
    exit 1
fi
echo "$checked ELF files checked, $faults faulty RUNPATH entries"
((faults == 0))
