#!/usr/bin/env bash
# Screenshots of the weather station's configuration page against the
# simulated station, on a virtual X display (1366x768, no window manager):
# the channel panel with a configured channel's, the SDI-12 channel's, the
# virtual channel's and an available channel's options; then the SDI-12 bus
# tools (in configuration mode, a query and a bus scan), the user options and
# the administrator tab's pages. Cleans up after
# itself; data and settings go to a temporary folder, never to the user's own.
#
# Usage: tools/screenshot-yrl-configuration.sh OUTPUT_FOLDER [BUILD_DIR]
#
# The clicks are at the places the page takes on that screen; the window is
# opened with the administrator controls.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
output="${1:?usage: $0 OUTPUT_FOLDER [BUILD_DIR]}"
build="${2:-$root/build}"

. "$root/tools/screenshot-common.sh"
open_administrator_window YRL YRL00042 0011

click 34 330                # the window's Configuration tab
shot yrl-config-channels.png
click 1000 201              # the first configured channel
shot yrl-config-configured-channel.png
click 1000 511              # the SDI-12 channel
shot yrl-config-sdi12-channel.png
click 1000 480              # the virtual channel
xdotool mousemove 670 500 click 5 click 5 click 5 click 5 click 5 click 5 click 5 click 5; sleep 0.5
shot yrl-config-virtual-channel.png
click 673 576 1.5           # Edit Virtual Chanel: the script editor
shot yrl-config-virtual-channel-editor.png
xdotool key Escape; sleep 0.5
click 300 201               # the first available channel
shot yrl-config-available-channel.png
click 1000 201              # the first configured channel
click 1302 206              # moved down: the strip shows the edit
shot yrl-config-modified.png
click 1122 149 0.2          # Save Channel Configuration
shot yrl-config-saving.png
sleep 3                     # written and read back
shot yrl-config-saved.png

click 293 111               # SDI-12 Device Configuration
click 1195 149 2            # SDI Configuration Mode: Enable
click 154 220 3            # Query: the single sensor on the bus
shot yrl-config-sdi12-query.png
click 234 185               # Bus Scan
click 140 220 1             # Begin Scan
shot yrl-config-sdi12-scanning.png
for _ in $(seq 60); do      # the 62 addresses
    sleep 1
    xdotool search --name "^TEV Instrument: " >/dev/null
done
shot yrl-config-sdi12-scan.png
click 453 111               # User Options: the factors
shot yrl-config-user-values.png
click 186 607               # Inbuilt Function Channels
shot yrl-config-inbuilt-functions.png
click 621 111               # Weather Station Setup (Admin): conversion objects
click 212 192               # the first object, a table
shot yrl-config-admin-conversions.png
click 156 587               # Device Whitelist
shot yrl-config-admin-whitelist.png
click 224 618               # Weather Station Power Configuration
shot yrl-config-admin-power.png
click 204 649               # Save and Import Configuration
shot yrl-config-admin-files.png
