#!/usr/bin/env bash
# Takes a screenshot of the data viewer's plot view on a generated data set
# (tools/data-plot: several plots with their legends, a running average,
# markers and a marked period), on a virtual X display, and cleans up after
# itself.
#
# Usage: tools/screenshot-data-plot.sh OUTPUT.png [BUILD_DIR]
#
# Data and settings go to a temporary folder, never to the user's own.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
output="${1:?usage: $0 OUTPUT.png [BUILD_DIR]}"
build="${2:-$root/build}"
tool="$build/tools/data-plot/data-plot"
show_limit_s=60
settle_s=2

. "$root/tools/screenshot-common.sh"
need_programs Xvfb import xdotool
need_built "$tool"
start_virtual_display

private_folders "$work/csv"
XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" \
    "$tool" --folder "$work/csv" >"$work/tool.log" 2>&1 &
pids+=($!)

wait_for_window "^Data plot: " "$show_limit_s" "$work/tool.log"
sleep "$settle_s" # the filter workers, the rebuild and the marked period

import -window root "$output"
echo "$output"
