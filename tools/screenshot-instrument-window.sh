#!/usr/bin/env bash
# Takes a screenshot of the instrument window connected to a simulated
# instrument, on a virtual X display, and cleans up after itself.
#
# Usage: tools/screenshot-instrument-window.sh OUTPUT.png [BUILD_DIR] [FAMILY]
#
# Starts tools/instrument-sim (one instrument of FAMILY, TZP when not given:
# a psychrometer measuring live, a KLV sap flow meter in the middle of a
# measurement, a GWN logger or ZOLT gauge converting continuously, an MRX
# heat-field sap flow sensor, an SDI-12 logger with two sensors on its
# bus, a YRL weather station, or a communication hub with a paged network
# map, on a pseudo-terminal), opens the
# window for that port with tools/instrument-window under Xvfb (with
# TEV_EXTRA_SERIAL_PORTS naming the port, as the program expects for
# simulated devices), waits until the instrument is connected and its status
# has been read, and saves the whole screen with ImageMagick's import. Data
# and settings go to a temporary folder, never to the user's own.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
output="${1:?usage: $0 OUTPUT.png [BUILD_DIR] [FAMILY]}"
build="${2:-$root/build}"
family="${3:-TZP}"
case "$family" in
    TZP) model=0005 serial=TZP00042 ;;
    KLV) model=0002 serial=KLV00042 ;;
    GWN) model=0009 serial=GWN00042 ;;
    ZOLT) model=b009 serial=ZLT00042 ;;
    MRX) model=0010 serial=MRX00042 ;;
    SDI12) model=0020 serial=SDI00042 ;;
    YRL) model=0011 serial=YRL00042 ;;
    HUB) model=D005 serial=HUB00321 sim_kind=hub ;;
    *) echo "No simulated family $family" >&2; exit 2 ;;
esac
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

start_simulated_instrument "$simulator" --family "$family" --serial "$serial" --live --quiet

start_virtual_display

mkdir -p "$work/data" "$work/config" "$work/runtime"
chmod 700 "$work/runtime"
XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" \
    TEV_EXTRA_SERIAL_PORTS="$port" "$window" --port "$port" --model "$model" >"$work/window.log" 2>&1 &
pids+=($!)

# Connected once the title names the instrument.
wait_for_window "^TEV Instrument: " "$connect_limit_s" "$work/window.log"
sleep "$settle_s" # a status pass or two

import -window root "$output"
echo "$output"
