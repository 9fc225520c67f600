#!/usr/bin/env bash
# Takes screenshots of the data viewer (tools/data-viewer) on a virtual X
# display and cleans up after itself:
#  - viewer-1024x600.png and viewer-1366x768.png: a generated instrument file
#    with the lists, the channel panel, the table and the plots shown and the
#    "Custom" period chosen, in a window of that size;
#  - viewer-1024x600-plots.png: the same at 1024 x 600 with the plots alone;
#  - viewer-combine-dialog.png and viewer-combined.png: the Combine button
#    pressed, its dialog filled with channels of two files, and the view it
#    made, shown with the overlay of the previous period.
#
# Usage: tools/screenshot-viewer-sizes.sh OUTPUT_FOLDER [BUILD_DIR]
#
# Data and settings go to a temporary folder, never to the user's own.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
output="${1:?usage: $0 OUTPUT_FOLDER [BUILD_DIR]}"
build="${2:-$root/build}"
show_limit_s=60
settle_s=8
dialog_s=3
hold_dialog_ms=5000

. "$root/tools/screenshot-common.sh"
need_programs Xvfb import xdotool awk
need_built "$viewer"
mkdir -p "$output"

start_virtual_display
use_sample_repository

# shoot NAME SECONDS ARGUMENTS...: runs the viewer, waits, takes its window
# (moved into the screen's corner) and ends it.
shoot() {
    local name="$1" wait_s="$2"
    shift 2
    rm -rf "$work/data/TEV" "$work/config/TEV"
    "$viewer" --repository "$work/repository" "$@" >"$work/viewer.log" 2>&1 &
    local viewer_pid=$!
    pids+=($viewer_pid)
    wait_for_window "^TEV Data View" "$show_limit_s" "$work/viewer.log"
    local window
    window="$(xdotool search --name "^TEV Data View" | head -1)"
    xdotool windowmove "$window" 0 0
    sleep "$wait_s"
    import -window "$window" "$output/$name.png"
    echo "$output/$name.png"
    kill "$viewer_pid" 2>/dev/null || true
    wait "$viewer_pid" 2>/dev/null || true
}

shoot viewer-1024x600 "$settle_s" --size 1024x600 --show 1 --lists --channels --period Custom
shoot viewer-1366x768 "$settle_s" --size 1366x768 --show 1 --lists --channels --period Custom
shoot viewer-1024x600-plots "$settle_s" --size 1024x600 --show 0 --plots-only --period Custom

# The dialog is a window of its own: the whole screen is taken while it is
# open, then the view it made.
rm -rf "$work/data/TEV" "$work/config/TEV"
"$viewer" --repository "$work/repository" --size 1366x768 --combine --hold-dialog "$hold_dialog_ms" \
    >"$work/viewer.log" 2>&1 &
viewer_pid=$!
pids+=($viewer_pid)
wait_for_window "^TEV Data View" "$show_limit_s" "$work/viewer.log"
window="$(xdotool search --name "^TEV Data View" | head -1)"
xdotool windowmove "$window" 0 0
sleep "$dialog_s"
import -window root "$output/viewer-combine-dialog.png"
echo "$output/viewer-combine-dialog.png"
sleep "$settle_s"
import -window "$window" "$output/viewer-combined.png"
echo "$output/viewer-combined.png"
