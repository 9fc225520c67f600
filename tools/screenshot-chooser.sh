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
program="$build/src/tevdevice"
sim="$build/tools/instrument-sim/instrument-sim"

if [ ! -x "$program" ] || [ ! -x "$sim" ]; then
  "$root/scripts/build.sh" "$build" >&2
fi
for tool in xvfb-run xdotool import; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done

work="$(mktemp -d)"
sim_pid=""
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

"$sim" --instruments 1 --modems 1 --hubs 1 --radio-instruments 3 --radio-hubs 1 >"$work/sim.log" 2>&1 &
sim_pid=$!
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
export TEV_EXTRA_SERIAL_PORTS="$ports" PROGRAM="$program" OUT="$out" SIM_LOG="$work/sim.log"

xvfb-run -a -s "-screen 0 1366x768x24 -nolisten tcp" bash -c '
set -euo pipefail
"$PROGRAM" >"$TMPDIR/program.log" 2>&1 &
program_pid=$!
trap "kill $program_pid 2>/dev/null; wait $program_pid 2>/dev/null || true" EXIT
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
  size="$(stat -c %s "$SIM_LOG")"
  if [ "$size" = "$last" ]; then quiet=$((quiet + 1)); else quiet=0; last="$size"; fi
  [ "$quiet" -ge 6 ] && break
  sleep 0.5
done
sleep 0.5
import -window "$window" "$OUT"
'
echo "Saved $out" >&2
