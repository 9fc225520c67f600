#!/usr/bin/env bash
# Takes a screenshot of the data viewer (tools/data-viewer) reopened on a
# small screen after it was closed at a larger size: the viewer runs once on
# a virtual X display of 1366x768 at 1366 x 768 and closes itself (saving its
# size and place, as the program does), then opens again on a display of
# 1024x600 with the size and place it restores, showing a generated
# instrument file; the whole second screen is saved. Cleans up after itself.
#
# Usage: tools/screenshot-viewer-reopened.sh OUTPUT.png [BUILD_DIR]
#
# Data and settings go to a temporary folder, never to the user's own.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
output="${1:?usage: $0 OUTPUT.png [BUILD_DIR]}"
build="${2:-$root/build}"
show_limit_s=60
close_after_ms=8000
settle_s=10

. "$root/tools/screenshot-common.sh"
need_programs Xvfb import xdotool awk
need_built "$viewer"
use_sample_repository

# The first run, at 1366 x 768, ends by closing its window.
TEV_SCREEN_SIZE=1366x768 start_virtual_display
"$viewer" --repository "$work/repository" --size 1366x768 --show 1 --close-after "$close_after_ms" \
    >"$work/first.log" 2>&1 || { echo "The first run failed" >&2; tail -20 "$work/first.log" >&2; exit 1; }

# The second run on the small screen keeps what the window restores.
TEV_SCREEN_SIZE=1024x600 start_virtual_display
"$viewer" --repository "$work/repository" --restored --show 1 >"$work/second.log" 2>&1 &
pids+=($!)
wait_for_window "^TEV Data View" "$show_limit_s" "$work/second.log"
sleep "$settle_s"
import -window root "$output"
echo "$output"
