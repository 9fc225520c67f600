#!/usr/bin/env bash
# Screenshots of the factory device setup window connected to a simulated
# unit on the bench (a communication board and a GWN logger board), on a
# virtual X display at 1366x768. tools/device-setup-tour opens the window,
# connects, presses the buttons of every page in turn (answering its message
# boxes and dialogs, whose texts it prints) and saves the screen at each stop
# as OUTPUT-DIR/PREFIX<stop>.png; last it closes the window while connected.
# Data and settings go to a temporary folder, never to the user's own.
#
# Usage: tools/screenshot-device-setup.sh OUTPUT-DIR [BUILD-DIR] [PREFIX]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
output="$(realpath -m "${1:?usage: $0 OUTPUT-DIR [BUILD-DIR] [PREFIX]}")"
build="${2:-$root/build}"
prefix="${3:-factory2-}"
tour="$build/tools/device-setup-tour/device-setup-tour"

. "$root/tools/screenshot-common.sh"
need_programs Xvfb
need_built "$simulator" "$tour"
mkdir -p "$output"

"$simulator" --instruments 0 --factory-boards 1 >"$work/sim.out" 2>"$work/sim.err" &
pids+=($!)
port=""
for _ in $(seq 50); do
    port="$(awk -F'\t' 'NF == 2 { print $1; exit }' "$work/sim.out")"
    [ -n "$port" ] && break
    sleep 0.1
done
[ -n "$port" ] || { echo "The simulated unit did not start" >&2; cat "$work/sim.err" >&2; exit 1; }

start_virtual_display

mkdir -p "$work/data/TEV" "$work/config" "$work/runtime"
chmod 700 "$work/runtime"
echo "TevAdministratorMode=TRUE" >"$work/data/TEV/TEVInstrumentConfiguration.txt"
XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" \
    TEV_EXTRA_SERIAL_PORTS="$port" "$tour" --port "$port" --out "$output" --prefix "$prefix"
