#!/usr/bin/env bash
# The setup program under wine: installs silently (/S) into Program Files,
# runs the installed telescopectl.exe --simulator status, the installed
# Alpaca pair (velno-alpaca.exe serving its simulator, telescopectl.exe
# reading it through alpaca.drv) and the Visual C++ host (copied into the
# installed bin\ with its fixture driver, and taken out again), uninstalls
# silently, and checks that the folder and the Start-menu entries are gone
# while the user's profile stays.
# Usage: package_test.sh <wine-run> <prefix> <setup.exe> <win32|win64>
#                        <msvc_host.exe> <fixture_managed.drv>
set -euo pipefail
wine_run=$1
prefix=$(realpath -m "$2")
setup=$3
arch=$4
host=$5
fixture=$6
if [ ! -f "$setup" ]; then
    echo "no $setup: build the windows_package target first"
    exit 77
fi
# Programs of either width see C:\Program Files as their own on a 64-bit
# prefix; a 32-bit setup installs into C:\Program Files (x86).
if [ "$arch" = win64 ]; then
    folder="$prefix/drive_c/Program Files/velno"
else
    folder="$prefix/drive_c/Program Files (x86)/velno"
fi
menu="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/velno"
fail() {
    echo "FAILED: $*"
    exit 1
}
run() { timeout 120 "$wine_run" "$prefix" "$@" </dev/null; }

rm -rf "$folder" "$menu"
run "$setup" /S || fail "the setup program ended with an error"
for file in bin/velno.dll bin/telescopectl.exe bin/drivers/lx200.drv bin/drivers/simulator.drv \
    bin/velno-alpaca.exe bin/drivers/alpaca.drv include/velno/telescope.h include/velno/driver.h lib/velno.lib lib/libvelno.dll.a \
    lib/cmake/velno/velnoConfig.cmake uninstall.exe; do
    [ -f "$folder/$file" ] || fail "not installed: $file"
done
[ -f "$menu/telescopectl.lnk" ] || fail "no Start-menu entry for telescopectl"
[ -f "$menu/velno-alpaca.lnk" ] || fail "no Start-menu entry for velno-alpaca"
echo "installed into $folder"

out=$(run "$folder/bin/telescopectl.exe" --simulator status 2>&1) ||
    fail "installed telescopectl.exe --simulator status: $out"
grep -q 'RA/Dec' <<<"$out" || fail "installed telescopectl.exe printed no position: $out"
echo "installed telescopectl.exe --simulator status read a position"

# The installed server on a free loopback port, and the installed driver
# pointed at it by its settings file (%APPDATA%\velno\alpaca.conf).
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
server_log=$(mktemp)
timeout 120 "$wine_run" "$prefix" "$folder/bin/velno-alpaca.exe" --simulator \
    --listen "127.0.0.1:$port" --no-discovery </dev/null >"$server_log" 2>&1 &
server=$!
stop_server() {
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
    rm -f "$server_log"
}
trap stop_server EXIT
for _ in $(seq 300); do
    grep -q 'Alpaca telescope 0 at' "$server_log" && break
    kill -0 "$server" 2>/dev/null || fail "the installed velno-alpaca.exe ended: $(cat "$server_log")"
    sleep 0.1
done
grep -q 'Alpaca telescope 0 at' "$server_log" ||
    fail "the installed velno-alpaca.exe never listened: $(cat "$server_log")"
appdata=$(find "$prefix/drive_c/users" -mindepth 3 -maxdepth 3 -type d -path '*/AppData/Roaming' \
    ! -path '*/Public/*' | head -n1)
[ -n "$appdata" ] || fail "no AppData\\Roaming in the prefix"
mkdir -p "$appdata/velno"
settings=$appdata/velno/alpaca.conf
printf 'host = 127.0.0.1\nport = %s\ndevice = 0\ntimeout = 10\n' "$port" >"$settings"
out=$(run "$folder/bin/telescopectl.exe" --driver alpaca.drv status 2>&1) ||
    fail "installed telescopectl.exe --driver alpaca.drv status: $out"
rm -f "$settings"
grep -q 'RA/Dec' <<<"$out" || fail "alpaca.drv read no position from velno-alpaca.exe: $out"
stop_server
trap - EXIT
echo "installed telescopectl.exe read the installed velno-alpaca.exe's simulator through alpaca.drv"

cp "$host" "$folder/bin/msvc_host.exe"
cp "$fixture" "$folder/bin/drivers/fixture_managed.drv"
host_out=$(run "$folder/bin/msvc_host.exe" 2>&1 || true)
rm -f "$folder/bin/msvc_host.exe" "$folder/bin/drivers/fixture_managed.drv"
echo "$host_out" | grep -v '^   \|^[^-A-Za-z0-9]' || true
grep -q ' passed, 0 failed' <<<"$host_out" || fail "the Visual C++ host failed in the installed folder"

# The profile the host's runs wrote (%APPDATA%) belongs to the user.
profile=$(find "$prefix/drive_c/users" -name 'msvc_host.exe.ini' | head -n1)
[ -n "$profile" ] || fail "the host wrote no profile"

run "$folder/uninstall.exe" /S || fail "the uninstaller ended with an error"
# The uninstaller runs on from a copy in %TEMP%: wait for it to finish.
for _ in $(seq 600); do
    [ -e "$folder" ] || [ -e "$menu" ] || break
    sleep 0.1
done
[ ! -e "$folder" ] || fail "still there after uninstalling: $(find "$folder" | head)"
[ ! -e "$menu" ] || fail "the Start-menu folder is still there"
[ -f "$profile" ] || fail "the uninstaller removed the user's profile"
echo "uninstalled: the folder and the Start-menu entry are gone, the user's profile stays"
