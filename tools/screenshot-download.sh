#!/usr/bin/env bash
# Takes two screenshots on a virtual X display and cleans up after itself:
#  - the instrument window's "Data" tab while the main data file of a
#    simulated sap flow meter (tools/instrument-sim) downloads: the strip
#    under the data view with its progress and its cancel button;
#  - the connect screen of a window whose device does not answer, with its
#    progress and its Cancel button.
#
# Usage: tools/screenshot-download.sh DOWNLOAD.png [CONNECT.png] [BUILD_DIR]
#
# Data and settings go to a temporary folder, never to the user's own.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
download_output="${1:?usage: $0 DOWNLOAD.png [CONNECT.png] [BUILD_DIR]}"
connect_output="${2:-}"
build="${3:-$root/build}"
show_limit_s=60
download_s=12
connect_s=4

. "$root/tools/screenshot-common.sh"
need_programs Xvfb import xdotool awk
need_built "$simulator" "$window"

# One-minute rows of three channels for the last few days: a file that takes
# a few minutes to download at 57600 baud.
card_csv() {
    local serial="$1" days="$2"
    printf 'Serial Number:,%s\r\nInstrument Name:,Orchard %s\r\nDate,Time,Ch1,Ch2,Ch3\r\n' "$serial" "$serial"
    awk -v start=$(($(date +%s) - days * 86400)) -v rows=$((days * 1440)) 'BEGIN {
        for (r = 0; r < rows; r++)
            printf "%s,%.3f,%.3f,%.3f\r\n", strftime("%d/%m/%Y,%H:%M:%S", start + r * 60),
                   20 + 5 * sin(r / 300.0), 12 + cos(r / 200.0), 3.9 - r / 100000.0
    }'
}

start_virtual_display
private_folders "$work/cards/KLV00042"
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"

card_csv KLV00042 4 >"$work/cards/KLV00042/KLV00042.CSV"
start_simulated_instrument "$simulator" --family KLV --serial KLV00042 --cards "$work/cards" --quiet
"$window" --port "$port" --model 0002 --download >"$work/window.log" 2>&1 &
window_pid=$!
pids+=($window_pid)
wait_for_window "^TEV Instrument: " "$show_limit_s" "$work/window.log"
sleep "$download_s" # the download has started and runs for minutes
import -window root "$download_output"
echo "$download_output"
kill "$window_pid" 2>/dev/null || true
wait "$window_pid" 2>/dev/null || true

[ -n "$connect_output" ] || exit 0
# An instrument on a line of another speed: the window hears nothing it can
# read and stays on its connect screen.
start_simulated_instrument "$simulator" --baud 9600 --quiet
"$window" --port "$port" --model 0002 >"$work/connect.log" 2>&1 &
pids+=($!)
wait_for_window "^TEV Instrument" "$show_limit_s" "$work/connect.log"
sleep "$connect_s"
import -window root "$connect_output"
echo "$connect_output"
