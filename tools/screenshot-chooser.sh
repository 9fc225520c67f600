#!/usr/bin/env bash
# Takes a screenshot of the device chooser after a search over simulated
# devices: one instrument on a USB line, one radio modem with three radio
# instruments and a radio hub, and one hub. Runs on a virtual X display and
# leaves the user's settings, data and running programs alone.
#
# Usage: tools/screenshot-chooser.sh OUTPUT.png [BUILD-DIR]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
[ $# -ge 1 ] || { echo "Usage: $0 OUTPUT.png [BUILD-DIR]" >&2; exit 2; }
out="$(realpath -m "$1")"
build="${2:-$root/build}"
chooser_program="$build/src/tevdevice"

. "$root/tools/screenshot-common.sh"
need_programs Xvfb xdotool import
need_built "$chooser_program" "$simulator"

"$simulator" --instruments 1 --modems 1 --hubs 1 --radio-instruments 3 --radio-hubs 1 >"$work/sim.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do
  [ "$(grep -c $'\t' "$work/sim.log" || true)" -ge 3 ] && break
  sleep 0.1
done
ports="$(awk -F'\t' 'NF == 2 { print $1 }' "$work/sim.log" | paste -sd: -)"
[ -n "$ports" ] || { echo "The simulated devices did not start" >&2; cat "$work/sim.log" >&2; exit 1; }
echo "Simulated devices: $ports" >&2

# A data, settings and temporary folder of its own: the single-instance
# segment and the options files of a real installation are not touched.
mkdir -p "$work/data" "$work/config" "$work/tmp"
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" TMPDIR="$work/tmp"

start_virtual_display
TEV_EXTRA_SERIAL_PORTS="$ports" "$chooser_program" >"$TMPDIR/program.log" 2>&1 &
pids+=($!)
window="$(xdotool search --sync --onlyvisible --name "TEV Instrument Device Chooser" | head -1)"
sleep 1
# F5 starts the search; without a window manager the window takes the focus
# by hand.
xdotool windowfocus --sync "$window"
xdotool key --window "$window" F5
# The search (USB ports, then the radio network behind the first modem) is
# over when the simulated devices have heard nothing for three seconds.
last=-1
quiet=0
for _ in $(seq 240); do
  size="$(stat -c %s "$work/sim.log")"
  if [ "$size" = "$last" ]; then quiet=$((quiet + 1)); else quiet=0; last="$size"; fi
  [ "$quiet" -ge 6 ] && break
  sleep 0.5
done
sleep 0.5
import -window "$window" "$out"
echo "Saved $out" >&2
