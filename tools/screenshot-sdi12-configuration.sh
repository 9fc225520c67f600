#!/usr/bin/env bash
# Screenshots of the SDI-12 logger's configuration page against the
# simulated logger, on a virtual X display (1366x768, no window manager):
# the Channel Setup tab with a channel's editors, the bus tools in the middle
# of a bus scan, and the Administrator tab. Cleans up after itself; data and
# settings go to a temporary folder, never to the user's own.
#
# Usage: tools/screenshot-sdi12-configuration.sh OUTPUT_FOLDER [BUILD_DIR]
#
# The clicks are at the places the page takes on that screen; the window is
# opened with the administrator controls.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
output="${1:?usage: $0 OUTPUT_FOLDER [BUILD_DIR]}"
build="${2:-$root/build}"

. "$root/tools/screenshot-common.sh"
open_administrator_window SDI12 SDI00042 0020

click 34 330                # the window's Configuration tab
click 300 222               # the first configured channel
shot sdi12b-script-channel-setup.png
click 465 111               # SDI-12 Device Configuration
click 207 179 2             # configuration mode on
click 243 213               # Bus Scan
click 150 248 1.5           # Begin Scan
shot sdi12b-script-bus-scan.png
click 245 248 1.5           # Stop
click 628 111               # Administrator
click 190 183               # the first conversion object
shot sdi12b-script-administrator.png
