#!/bin/bash
# completion_test.sh COMPLETION_FILE INSTALLED_DRIVER_DIR
#
# Sources telescopectl's bash completion and checks what it offers for a
# table of command lines, against a telescopectl in a temporary folder with
# drivers/ beside it and one without (whose drivers come from the installed
# folder, here moved to a temporary one).
set -u
export LC_ALL=C  # the offers are compared sorted by byte value
completion=$1
installed=$2
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
mkdir "$folder/drivers" "$folder/drivers/folder.drv" "$folder/bin" "$folder/installed"
# A telescopectl that answers "find" as the real one does (name, then
# columns two spaces apart), whatever the text.
cat >"$folder/telescopectl" <<'FAKE'
#!/bin/sh
[ "$1" = find ] || exit 2
printf 'M 42            nebula             05h35m17.1s  -05d23m25s J2000   mag 4.0   Messier 42\n'
printf 'Vega            star               18h36m56.3s  +38d47m01s J2000   mag 0.03   alpha Lyrae\n'
printf 'Venus           planet             14h34m25.5s  -12d00m29s now, of date (moves)\n'
printf 'Alpha Centauri  star               14h39m36.5s  -60d50m02s J2000   mag -0.27   Rigil Kentaurus\n'
FAKE
chmod +x "$folder/telescopectl"
cp "$folder/telescopectl" "$folder/bin/telescopectl"
touch "$folder/drivers/lx200.drv" "$folder/drivers/MINE.DRV" "$folder/drivers/notes.txt"
touch "$folder/installed/simulator.drv"
touch "$folder/trace-old.txt"
sed "s|\"$installed\"|\"$folder/installed\"|" "$completion" >"$folder/completion"
grep -q "$folder/installed" "$folder/completion" || { echo "no installed folder in $completion"; exit 1; }
# shellcheck source=/dev/null
source "$folder/completion"

# Offers: completes the words (the last one is being typed) and prints the
# offers sorted, on one line.
offers() {
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _telescopectl 2>/dev/null
    printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

T="$folder/telescopectl"
all_commands="configure demo find goto guide move park site status stop sync time track unpark"
all_options="--driver --help --hold --j2000 --port --rate --simulator --site --timeout --trace --version --yes-i-have-a-solar-filter"
failures=0
# name | expected offers | the words
check() {
    local name=$1 expected=$2
    shift 2
    local got
    got=$(cd "$folder" && offers "$@")
    if [[ $got != "$expected" ]]; then
        printf 'FAIL %s: expected "%s", got "%s"\n' "$name" "$expected" "$got"
        failures=$((failures + 1))
    else
        printf 'ok   %s\n' "$name"
    fi
}

check EveryCommand        "$all_commands"                   "$T" ""
check CommandPrefix       "status stop"                     "$T" "st"
check FindIsACommand      "find"                            "$T" "fi"
check EveryOption         "$all_options"                    "$T" "--"
check OptionPrefix        "--simulator"                     "$T" "--sim"
check SimulatorProtocol   "nexstar"                         "$T" "--simulator" "n"
check SimulatorOrCommand  "configure demo find goto guide lx200 move nexstar park site status stop sync time track unpark" \
    "$T" "--simulator" ""
check SimulatorAttached   "lx200 nexstar"                   "$T" "--simulator" "=" ""
check CommandAfterSim     "goto"                            "$T" "--simulator" "nexstar" "go"
check CommandAfterPort    "goto"                            "$T" "--port" "3" "go"
check CommandAfterPortEq  "sync"                            "$T" "--port" "=" "3" "sy"
check DriversBeside       "MINE.DRV lx200.drv"              "$T" "--driver" ""
check DriverPrefix        "lx200.drv"                       "$T" "--driver" "l"
check DriverAttached      "MINE.DRV lx200.drv"              "$T" "--driver" "=" ""
check DriversInstalled    "simulator.drv"                   "$folder/bin/telescopectl" "--driver" ""
check TraceIsAFile        "trace-old.txt"                   "$T" "--trace" "tr"
check PortIsANumber       ""                                "$T" "--port" ""
check NothingAfterCommand ""                                "$T" "status" ""
check NothingInGotoArgs   ""                                "$T" "goto" "05h35m" ""
check GotoNameCaseBlind   "M42"                             "$T" "goto" "m4"
check GotoNames           "Vega Venus"                      "$T" "goto" "Ve"
check GotoNameSpaceless   "AlphaCentauri"                   "$T" "--simulator" "goto" "al"
check GotoCoordinates     ""                                "$T" "goto" "05"
check GotoNothingTyped    ""                                "$T" "goto" ""
check GotoSecondArgument  ""                                "$T" "goto" "05h35m" "Ve"
check SyncTakesNoNames    ""                                "$T" "sync" "Ve"
check MoveDirections      "east north south west"                    "$T" "move" ""
check GuideDirectionPrefix "south"                          "$T" "guide" "s"
check MoveRateNames       "centering"                       "$T" "--rate" "c"
check CommandAfterRate    "move"                            "$T" "--rate" "max" "mo"
check TrackChoices        "sidereal solar"                  "$T" "track" "s"
check NothingAfterMoveDirection ""                          "$T" "move" "north" ""

if ((failures > 0)); then
    echo "$failures completion case(s) failed"
    exit 1
fi
