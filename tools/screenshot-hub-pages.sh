#!/usr/bin/env bash
# Screenshots of a communication hub's pages against the simulated hub
# (tools/instrument-sim --family HUB, the cellular model D006 with a paged
# network map), on a virtual X display (1366x768, no window manager): the
# dashboard, each configuration page and the information panel. Cleans up
# after itself; data and settings go to a temporary folder, never to the
# user's own.
#
# Usage: tools/screenshot-hub-pages.sh OUTPUT_FOLDER [BUILD_DIR] [PREFIX]
#
# The clicks are at the places the pages take on that screen.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
output="${1:?usage: $0 OUTPUT_FOLDER [BUILD_DIR] [PREFIX]}"
build="${2:-$root/build}"
shot_prefix="${3:-hub-}"
connect_limit_s=30
settle_s=4
click_pause=0.7

. "$root/tools/screenshot-common.sh"
need_programs Xvfb import xdotool
need_built "$simulator" "$window"
mkdir -p "$output"

sim_kind=hub start_simulated_instrument "$simulator" --family HUB --model D006 --serial HUB00321 --live --quiet
open_window_on_port D006 "$connect_limit_s" "$settle_s" # the load, the map read and a few pings

shot dashboard.png
click 1030 374 1.5          # Discover: the hub runs a discovery
shot dashboard-discovering.png
click 34 265                # the window's Configuration tab
shot network-map.png
click 200 547               # File Management and Synchronisation
shot file-sync.png
click 200 578               # Location
shot location.png
click 200 609               # SMS
shot sms.png
click 200 640               # Cellular
shot cellular.png
click 34 395                # the window's Information tab
shot information.png
