#!/usr/bin/env bash
# Takes screenshots of the data viewer's water-use view (tools/water-use-viewer)
# showing a group of three generated sap flow meter files: the view with its
# daily chart, hourly chart and period chart, and optionally the
# configuration page and the parameter editor with its stem drawing, each on
# a virtual X display of 1366x768 (or of TEV_SCREEN_SIZE, 1024x600 say, with
# the window as large as the screen); cleans up after itself.
#
# Usage: [TEV_SCREEN_SIZE=WxH] tools/screenshot-water-use.sh VIEW.png [CONFIG.png] [EDITOR.png] [BUILD_DIR]
#
# Data and settings go to a temporary folder, never to the user's own.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
view_png="${1:?usage: $0 VIEW.png [CONFIG.png] [EDITOR.png] [BUILD_DIR]}"
config_png="${2:-}"
editor_png="${3:-}"
build="${4:-$root/build}"
show_limit_s=60
ready_limit_s=180
settle_s=2

. "$root/tools/screenshot-common.sh"
viewer="$build/tools/water-use-viewer/water-use-viewer"
need_programs Xvfb import xdotool awk
need_built "$viewer"

# sap_flow_csv SERIAL DAYS SCALE: ten-minute heat-pulse velocities that end
# now, following the day, in the sap flow meter's own file layout.
sap_flow_csv() {
    local serial="$1" days="$2" scale="$3"
    printf 'Instrument Name:,Tree %s\r\nSerial Number:,%s\r\nComment:,Block 2\r\n' "$serial" "$serial"
    printf 'Date,Time,Temp (C),Uncorrected Out (cm/hr),Uncorrected In (cm/hr)\r\n'
    local now start
    now="$(date +%s)"
    start=$(((now / 86400 - days) * 86400))
    awk -v start="$start" -v rows=$((days * 144)) -v scale="$scale" 'BEGIN {
        pi = 3.14159265
        for (r = 0; r < rows; r++) {
            t = start + r * 600
            day = sin(r / 144.0 * 2 * pi - pi / 2) + 1
            weather = 0.8 + 0.2 * sin(r / 500.0)
            printf "%s,20,%.3f,%.3f\r\n", strftime("%d/%m/%Y,%H:%M:%S", t),
                scale * weather * (2 + 8 * day), scale * weather * (1 + 5 * day)
        }
    }'
}

private_folders "$work/repository"
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
sap_flow_csv SFM1W001 10 1.0 >"$work/repository/SFM1W001.csv"
sap_flow_csv SFM1W002 10 1.4 >"$work/repository/SFM1W002.csv"
sap_flow_csv SFM1W003 10 0.7 >"$work/repository/SFM1W003.csv"

# shot PAGE OUTPUT: one run of the viewer on its own display.
shot() {
    local page="$1" output="$2"
    "$viewer" --repository "$work/repository" --group "Orchard block 2" --page "$page" \
        ${TEV_SCREEN_SIZE:+--size "$TEV_SCREEN_SIZE"} >"$work/viewer-$page.log" 2>&1 &
    local viewer_pid=$!
    pids+=($viewer_pid)
    wait_for_window "^TEV Data View" "$show_limit_s" "$work/viewer-$page.log"
    # The import, the computation, the group applied and computed again.
    local waited=0
    until grep -qx ready "$work/viewer-$page.log"; do
        [ "$waited" -lt $((ready_limit_s * 5)) ] || { echo "The view did not settle" >&2; tail -20 "$work/viewer-$page.log" >&2; exit 1; }
        sleep 0.2
        waited=$((waited + 1))
    done
    sleep "$settle_s" # the last paint, and the editor opening
    import -window root "$output"
    echo "$output"
    kill "$viewer_pid" 2>/dev/null || true
    wait "$viewer_pid" 2>/dev/null || true
}

start_virtual_display
shot plots "$view_png"
[ -z "$config_png" ] || shot configuration "$config_png"
[ -z "$editor_png" ] || shot editor "$editor_png"
