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
connect_limit_s=30
settle_s=3

. "$root/tools/screenshot-common.sh"
need_programs Xvfb import xdotool
need_built "$simulator" "$window"

start_simulated_instrument "$simulator" --family "$family" --serial "$serial" --live --quiet

# Connected once the title names the instrument; then a status pass or two.
open_window_on_port "$model" "$connect_limit_s" "$settle_s"

import -window root "$output"
echo "$output"
