#!/usr/bin/env bash
# Tries the customer-account window against the stand-in account service
# (tools/account-stand-in) on a virtual X display: takes a screenshot of the
# login screen with the credentials typed, logs in and takes one of the
# account's home page. Cleans up after itself.
#
# Usage: tools/screenshot-account-window.sh LOGIN.png HOME.png [BUILD_DIR]
#
# Settings and server files go to a temporary folder, never to the user's own.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
login_output="${1:?usage: $0 LOGIN.png HOME.png [BUILD_DIR]}"
home_output="${2:?usage: $0 LOGIN.png HOME.png [BUILD_DIR]}"
build="${3:-$root/build}"
window_program="$build/tools/account-window/account-window"
stand_in="$build/tools/account-stand-in/account-stand-in"
limit_s=120
settle_s=3

. "$root/tools/screenshot-common.sh"
need_programs Xvfb import xdotool
build_targets="account-window account-stand-in" need_built "$window_program" "$stand_in"

start_virtual_display
private_folders
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"

start_stand_in "$stand_in" service "$limit_s"

"$window_program" >"$work/window.log" 2>&1 &
pids+=($!)
wait_for_window "^VORA$" "$limit_s" "$work/window.log"
window_id="$(xdotool search --name '^VORA$' | head -1)"
# The window takes the whole screen, whatever its size (TEV_SCREEN_SIZE).
screen_size="${TEV_SCREEN_SIZE:-1366x768}"
xdotool windowmove "$window_id" 0 0 windowsize "$window_id" "${screen_size%x*}" "${screen_size#*x}"
sleep "$settle_s"

# The user-name box has the focus.
xdotool type --delay 20 "anna"
xdotool key Tab
xdotool type --delay 20 "orchard 4"
sleep 0.5
import -window root "$login_output"
echo "$login_output"
xdotool key Return
sleep "$settle_s"
import -window root "$home_output"
echo "$home_output"
