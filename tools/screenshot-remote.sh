#!/usr/bin/env bash
# Tries the device chooser's "Ruvor Odo Link" tab against the stand-in
# hub-configuration service (tools/hubconfig-stand-in) on a virtual X
# display: logs in, takes a screenshot of the tab listing the account's
# instruments, opens the remote window of the first row with a double click
# and takes one of that window. Cleans up after itself.
#
# Usage: tools/screenshot-remote.sh LIST.png WINDOW.png [BUILD_DIR]
#
# Settings, data and server files go to a temporary folder, never to the
# user's own.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
list_output="$(realpath -m "${1:?usage: $0 LIST.png WINDOW.png [BUILD_DIR]}")"
window_output="$(realpath -m "${2:?usage: $0 LIST.png WINDOW.png [BUILD_DIR]}")"
build="${3:-$root/build}"
chooser_program="$build/src/tevdevice"
stand_in="$build/tools/hubconfig-stand-in/hubconfig-stand-in"
limit_s=120
settle_s=3

. "$root/tools/screenshot-common.sh"
need_programs Xvfb import xdotool
build_targets="tevdevice hubconfig-stand-in" need_built "$chooser_program" "$stand_in"

start_virtual_display
private_folders "$work/tmp"
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" TMPDIR="$work/tmp"

start_stand_in "$stand_in" service "$limit_s"

"$chooser_program" >"$work/program.log" 2>&1 &
pids+=($!)
wait_for_window "^TEV Instrument Device Chooser$" "$limit_s" "$work/program.log"
chooser="$(xdotool search --name '^TEV Instrument Device Chooser$' | head -1)"
xdotool windowmove "$chooser" 0 0 windowsize "$chooser" 1366 768
sleep "$settle_s"
xdotool windowfocus --sync "$chooser"

# The "Ruvor Odo Link" tab, right of the "USB" tab (the window has no frame
# and sits at the top left corner).
xdotool mousemove --window "$chooser" 349 46 click 1
sleep 1
[ -n "${LOGIN_OUTPUT:-}" ] && import -window root "$LOGIN_OUTPUT"
# The login form's user-name box and password field.
xdotool mousemove --window "$chooser" 850 505 click 1
xdotool type --delay 20 "anna"
xdotool key Tab
xdotool type --delay 20 "orchard 4"
xdotool key Return
sleep "$settle_s"
import -window root "$list_output"
echo "$list_output"

# The first row of the list (the psychrometer), under the table's header.
xdotool mousemove --window "$chooser" 430 106 click --repeat 2 --delay 80 1
# The instrument window is the second window whose title begins so.
for _ in $(seq $((limit_s * 5))); do
    [ "$(xdotool search --name '^TEV Instrument' 2>/dev/null | wc -l)" -ge 2 ] && break
    sleep 0.2
done
[ "$(xdotool search --name '^TEV Instrument' 2>/dev/null | wc -l)" -ge 2 ] || { echo "No instrument window opened" >&2; tail -20 "$work/program.log" >&2; exit 1; }
sleep "$settle_s"
import -window root "$window_output"
echo "$window_output"

# Update on the window's page: the stand-in reports the upload it received.
window_id="$(xdotool search --name '^TEV Instrument' | grep -v "^$chooser$" | head -1)"
xdotool mousemove --window "$window_id" 800 527 click 1
for _ in $(seq 50); do
    grep -q '^upload ' "$work/service.log" && break
    sleep 0.2
done
grep '^upload ' "$work/service.log" >&2 || echo "No upload reached the stand-in" >&2
