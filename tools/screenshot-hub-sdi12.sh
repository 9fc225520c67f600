#!/usr/bin/env bash
# Screenshots of a hub's "Attached Sensors" tab against the simulated hub
# with its SDI-12 module, on a virtual X display (1366x768, no window
# manager): the live tiles of the module's channels, the measurement
# schedule, and the SDI-12 channel configuration with a channel's editors.
# Cleans up after itself; data and settings go to a temporary folder, never
# to the user's own.
#
# Usage: tools/screenshot-hub-sdi12.sh OUTPUT_FOLDER [BUILD_DIR]
#
# The clicks are at the places the tab takes on that screen.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
output="${1:?usage: $0 OUTPUT_FOLDER [BUILD_DIR]}"
build="${2:-$root/build}"
connect_limit_s=30
settle_s=4
click_pause=0.7

. "$root/tools/screenshot-common.sh"
need_programs Xvfb import xdotool
need_built "$simulator" "$window"
mkdir -p "$output"

sim_kind=hub start_simulated_instrument "$simulator" --family HUB --live --quiet
open_window_on_port D005 "$connect_limit_s" "$settle_s" # the hub's load, the module's load and a live pass

click 34 528 2              # the window's Attached Sensors tab
shot hub2-sdi12-attached-sensors.png
click 1268 112              # Configuration
click 1287 277 2            # Save the measurement schedule
shot hub2-sdi12-schedule.png
click 82 701 1.5            # SDI12
click 300 342               # the first listed channel
shot hub2-sdi12-channel-setup.png
click 293 231 1             # SDI-12 Device Configuration
shot hub2-sdi12-bus-tools.png
