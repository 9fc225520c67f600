#!/usr/bin/env bash
# Takes a screenshot of the data viewer (tools/data-viewer) showing a
# combined view of two generated instrument files with the overlay of the
# previous period switched on, on a virtual X display, and cleans up after
# itself.
#
# Usage: tools/screenshot-combined-view.sh OUTPUT.png [BUILD_DIR]
#
# Data and settings go to a temporary folder, never to the user's own.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
output="${1:?usage: $0 OUTPUT.png [BUILD_DIR]}"
build="${2:-$root/build}"
show_limit_s=60
settle_s=6

. "$root/tools/screenshot-common.sh"
need_programs Xvfb import xdotool awk
need_built "$viewer"

# instrument_csv SERIAL DAYS CHANNELS PHASE: ten-minute rows that end now.
instrument_csv() {
    local serial="$1" days="$2" channels="$3" phase="$4"
    printf 'Instrument Name:,Orchard %s\r\nSerial Number:,%s\r\nComment:,Block 4 north\r\nDate,Time' "$serial" "$serial"
    for c in $(seq "$channels"); do printf ',%s T%d' "$serial" "$c"; done
    printf '\r\n'
    local now start
    now="$(date +%s)"
    start=$((now - days * 86400))
    awk -v start="$start" -v rows=$((days * 144)) -v channels="$channels" -v phase="$phase" 'BEGIN {
        for (r = 0; r < rows; r++) {
            t = start + r * 600
            line = strftime("%d/%m/%Y,%H:%M:%S", t)
            for (c = 1; c <= channels; c++)
                line = line sprintf(",%.3f", 20 + 8 * sin(r / 72.0 + c + phase) + c + r / 400.0)
            printf "%s\r\n", line
        }
    }'
}

start_virtual_display
mkdir -p "$work/data" "$work/config" "$work/runtime" "$work/repository"
chmod 700 "$work/runtime"
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"

instrument_csv SFM1F001 20 3 0 >"$work/repository/SFM1F001.csv"
instrument_csv PSY1A017 20 3 1.5 >"$work/repository/PSY1A017.csv"
"$viewer" --repository "$work/repository" --combine >"$work/viewer.log" 2>&1 &
viewer_pid=$!
pids+=($viewer_pid)
wait_for_window "^TEV Data View" "$show_limit_s" "$work/viewer.log"
sleep "$settle_s" # the import of both files, the combined view and its plots
import -window root "$output"
echo "$output"
kill "$viewer_pid" 2>/dev/null || true
wait "$viewer_pid" 2>/dev/null || true
