#!/usr/bin/env bash
# The Win32 driver-selection dialog under wine, driven by real key presses
# (xdotool) on an X display: OK stores the chosen driver and port in the
# profile, Cancel leaves it alone. Leaves a screenshot of the dialog.
# Usage: dialog_test.sh <wine-run> <prefix> <dialog_host.exe> <screenshot.png>
# Needs DISPLAY (run ctest under xvfb-run); without one it is skipped (77).
set -euo pipefail
wine_run=$1
prefix=$(realpath -m "$2")
host=$3
screenshot=$4
[ -n "${DISPLAY:-}" ] || { echo "no X display: skipped"; exit 77; }
command -v xdotool >/dev/null || { echo "no xdotool: skipped"; exit 77; }

# Chinese glyphs: the template's font (宋体, SimSun) from Noto Sans CJK.
for font in SimSun 宋体 "MS Shell Dlg" "MS Shell Dlg 2"; do
    "$wine_run" "$prefix" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$font" \
        /d "Noto Sans CJK SC" /f >/dev/null
done

profile_dir="$prefix/drive_c/users/$(id -un)/AppData/Roaming"
profile="$profile_dir/dialog_host.exe.ini"
mkdir -p "$profile_dir"
caption=配置望远镜

# run_dialog <keys...>: starts the host, waits for the dialog, presses the
# keys, waits for the host to end.
run_dialog() {
    "$wine_run" "$prefix" "$host" >/dev/null 2>&1 &
    local pid=$! window
    # Shown, not merely existing: the keys and the screenshot need it on
    # screen. 120 s is a hang guard only.
    window=$(timeout 120 xdotool search --sync --onlyvisible --name "$caption" | head -n1) || true
    [ -n "$window" ] || { echo "the dialog did not appear"; kill "$pid"; return 1; }
    if [ -n "${take_screenshot:-}" ]; then
        import -window "$window" "$screenshot"
        take_screenshot=
    fi
    xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
    for key in "$@"; do
        xdotool key --clearmodifiers "$key"
        sleep 0.3
    done
    timeout 60 bash -c "while kill -0 $pid 2>/dev/null; do sleep 0.2; done" ||
        { echo "the dialog did not close"; kill "$pid"; return 1; }
}

expect_profile() {
    local text
    text=$(tr -d '\r' <"$profile")
    if [ "$text" != "$1" ]; then
        printf 'profile:\n%s\nexpected:\n%s\n' "$text" "$1"
        exit 1
    fi
}

seed=$'[Telescope]\nPort=3\nDriver=fixture.drv'
printf '%s\n' "$seed" >"$profile"

# Cancel: a new driver and port chosen, then Escape: nothing is written.
run_dialog Tab Tab Up Tab 7 Escape
expect_profile "$seed"
echo "cancel leaves the profile alone"

# OK: the focus starts on OK; Tab Tab reaches the list, Up picks the driver
# before the seeded one in sorted order ("alpha" before "Fixture
# telescope": case is not considered), Tab reaches the port, whose text the
# dialog manager selects, 7 replaces it, and Return confirms.
take_screenshot=1
run_dialog Tab Tab Up Tab 7 Return
expect_profile $'[Telescope]\nPort=7\nDriver=described_alpha.drv'
echo "OK stores the driver and the port; screenshot in $screenshot"
