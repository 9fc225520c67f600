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

for program in Xvfb import xdotool; do
    command -v "$program" >/dev/null || { echo "$program is not installed" >&2; exit 1; }
done
if [ ! -x "$tool" ]; then
    echo "Building the tools in $build" >&2
    "$root/scripts/build.sh" "$build" >/dev/null
fi

work="$(mktemp -d)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

# A display of our own; Xvfb writes its number once it is ready.
exec {display_fd}<> <(:)
Xvfb -displayfd "$display_fd" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
display=""
read -r -t 10 -u "$display_fd" display || true
[ -n "$display" ] || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$display"

mkdir -p "$work/data" "$work/config" "$work/runtime" "$work/csv"
chmod 700 "$work/runtime"
XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" \
    "$tool" --folder "$work/csv" >"$work/tool.log" 2>&1 &
pids+=($!)

shown=""
for _ in $(seq $((show_limit_s * 5))); do
    if xdotool search --name "^Data plot: " >/dev/null 2>&1; then
        shown=yes
        break
    fi
    sleep 0.2
done
[ -n "$shown" ] || { echo "The window did not show within ${show_limit_s} s" >&2; tail -20 "$work/tool.log" >&2; exit 1; }
sleep "$settle_s" # the filter workers, the rebuild and the marked period

import -window root "$output"
echo "$output"
