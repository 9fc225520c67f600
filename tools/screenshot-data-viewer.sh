#!/usr/bin/env bash
# Takes two screenshots on a virtual X display and cleans up after itself:
#  - the data viewer (tools/data-viewer) on a repository of a few generated
#    instrument CSV files, the second one shown with plots and table;
#  - the instrument window's "Data" tab after a download of the main data
#    file from a simulated instrument (tools/instrument-sim), whose data
#    view shows the downloaded file.
#
# Usage: tools/screenshot-data-viewer.sh VIEWER.png [DATA-TAB.png] [BUILD_DIR]
#
# Data and settings go to a temporary folder, never to the user's own.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
viewer_output="${1:?usage: $0 VIEWER.png [DATA-TAB.png] [BUILD_DIR]}"
tab_output="${2:-}"
build="${3:-$root/build}"
show_limit_s=60
settle_s=4
download_s=25

. "$root/tools/screenshot-common.sh"
need_programs Xvfb import xdotool awk
need_built "$viewer" "$simulator" "$window"

start_virtual_display
use_sample_repository
"$viewer" --repository "$work/repository" --show 1 >"$work/viewer.log" 2>&1 &
viewer_pid=$!
pids+=($viewer_pid)
wait_for_window "^TEV Data View" "$show_limit_s" "$work/viewer.log"
sleep "$settle_s" # the import, the filters and the plots
import -window root "$viewer_output"
echo "$viewer_output"
kill "$viewer_pid" 2>/dev/null || true
wait "$viewer_pid" 2>/dev/null || true

[ -n "$tab_output" ] || exit 0
mkdir -p "$work/cards/KLV00042"
instrument_csv KLV00042 2 3 >"$work/cards/KLV00042/KLV00042.CSV"
start_simulated_instrument "$simulator" --family KLV --serial KLV00042 --cards "$work/cards" --quiet
TEV_EXTRA_SERIAL_PORTS="$port" "$window" --port "$port" --model 0002 --download >"$work/window.log" 2>&1 &
pids+=($!)
wait_for_window "^TEV Instrument: " "$show_limit_s" "$work/window.log"
sleep "$download_s" # the download of the card's file and its display
import -window root "$tab_output"
echo "$tab_output"
