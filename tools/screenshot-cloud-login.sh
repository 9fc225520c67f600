#!/usr/bin/env bash
# Tries the data viewer's cloud login against a stand-in cloud
# (tools/cloud-stand-in: the views service on HTTPS and a MariaDB server of
# its own) on a virtual X display, and takes three screenshots: the login
# dialog filled in, the account's table listed after the login, and that
# table shown. Cleans up after itself.
#
# Usage: tools/screenshot-cloud-login.sh DIALOG.png LISTED.png SHOWN.png [BUILD_DIR]
#
# Data, settings and servers go to a temporary folder, never to the user's own.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dialog_output="${1:?usage: $0 DIALOG.png LISTED.png SHOWN.png [BUILD_DIR]}"
listed_output="${2:?usage: $0 DIALOG.png LISTED.png SHOWN.png [BUILD_DIR]}"
shown_output="${3:?usage: $0 DIALOG.png LISTED.png SHOWN.png [BUILD_DIR]}"
build="${4:-$root/build}"
stand_in="$build/tools/cloud-stand-in/cloud-stand-in"
limit_s=120
settle_s=5

. "$root/tools/screenshot-common.sh"
need_programs Xvfb import xdotool
need_built "$viewer" "$stand_in"

start_virtual_display
private_folders "$work/repository"
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"

start_stand_in "$stand_in" cloud "$limit_s"

"$viewer" --repository "$work/repository" >"$work/viewer.log" 2>&1 &
pids+=($!)
wait_for_window "^TEV Data View" "$limit_s" "$work/viewer.log"
sleep "$settle_s"

# The tool bar's first buttons, in a window as wide as the display: "Data",
# then "Login".
login_button_x=68
login_button_y=38
xdotool mousemove "$login_button_x" "$login_button_y" click 1
wait_for_window "^TEV Web Login" 20 "$work/viewer.log"
sleep 1
xdotool type --delay 20 "anna"
xdotool key Tab
xdotool type --delay 20 "orchard 4"
sleep 0.5
import -window root "$dialog_output"
echo "$dialog_output"
xdotool key Return
sleep "$settle_s"
import -window root "$listed_output"
echo "$listed_output"

# The account's one table is the first row of the instrument list.
first_row_x=90
first_row_y=190
xdotool mousemove "$first_row_x" "$first_row_y" click 1
sleep "$settle_s"
import -window root "$shown_output"
echo "$shown_output"
