#!/usr/bin/env bash
# Screenshots of the weather station's configuration page against the
# simulated station, on a virtual X display (1366x768, no window manager):
# the channel panel with a configured channel's, the SDI-12 channel's, the
# virtual channel's and an available channel's options. Cleans up after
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
simulator="$build/tools/instrument-sim/instrument-sim"
window="$build/tools/instrument-window/instrument-window"
connect_limit_s=30
settle_s=3

. "$root/tools/virtual-display.sh"
need_programs Xvfb import xdotool
if [ ! -x "$simulator" ] || [ ! -x "$window" ]; then
    echo "Building the tools in $build" >&2
    "$root/scripts/build.sh" "$build" >/dev/null
fi
mkdir -p "$output"

start_simulated_instrument "$simulator" --family YRL --serial YRL00042 --live --quiet
start_virtual_display

mkdir -p "$work/data" "$work/config" "$work/runtime" "$work/home"
chmod 700 "$work/runtime"
HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" \
    TEV_EXTRA_SERIAL_PORTS="$port" "$window" --port "$port" --model 0011 --administrator >"$work/window.log" 2>&1 &
pids+=($!)
wait_for_window "^TEV Instrument: " "$connect_limit_s" "$work/window.log"
sleep "$settle_s" # the load and a status pass

click() { xdotool mousemove "$1" "$2" click 1; sleep "${3:-0.5}"; }
shot() { import -window root "$output/$1"; echo "$output/$1"; }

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
sleep "$settle_s"           # written and read back
shot yrl-config-saved.png
