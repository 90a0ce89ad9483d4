#!/bin/sh
# check_man_page.sh PAGE.1.gz PROGRAM
#
# The manual page renders without a warning from man or groff, and every
# option PROGRAM's --help lists appears in it.
set -eu
page=$1
program=$2

warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=w -E UTF-8 -l "$page" 2>&1 >/dev/null)
if [ -n "$warnings" ]; then
    printf '%s: man warns:\n%s\n' "$page" "$warnings"
    exit 1
fi

# The page's source with the option dashes and font changes written plainly.
source=$(gzip -dc "$page" | sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g')

# Options are the words of --help that start with - or -- and a letter,
# after a blank, a comma, a bracket or at the start of a line.
options=$("$program" --help |
    grep -oE '(^|[[:space:],[(])--?[A-Za-z][-A-Za-z0-9]*' |
    sed 's/^[^-]*//' | sort -u)
[ -n "$options" ] || { echo "$program --help lists no option"; exit 1; }

missing=""
for option in $options; do
    if ! printf '%s\n' "$source" | grep -qE -- "(^|[^-A-Za-z0-9])$option([^-A-Za-z0-9]|\$)"; then
        missing="$missing $option"
    fi
done
if [ -n "$missing" ]; then
    echo "$page lacks options of $program --help:$missing"
    exit 1
fi
echo "$page: renders cleanly and has all $(echo "$options" | wc -l) options"
