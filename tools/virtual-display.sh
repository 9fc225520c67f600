# Shared by the screenshot scripts that run a window on a virtual X display:
# sourced, it checks the programs they need, makes a work folder removed on
# exit together with every process listed in pids, starts Xvfb and waits for
# a window.

# need_programs PROGRAM...: ends the script when one is missing.
need_programs() {
    for program in "$@"; do
        command -v "$program" >/dev/null || { echo "$program is not installed" >&2; exit 1; }
    done
}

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

# start_virtual_display: a display of our own (Xvfb writes its number once it
# is ready), exported as DISPLAY.
start_virtual_display() {
    exec {display_fd}<> <(:)
    Xvfb -displayfd "$display_fd" -screen 0 1366x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    pids+=($!)
    local display=""
    read -r -t 10 -u "$display_fd" display || true
    [ -n "$display" ] || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
    export DISPLAY=":$display"
}

# wait_for_window TITLE-PATTERN SECONDS LOG: ends the script, showing the end
# of the log, when no window with such a title shows in time.
wait_for_window() {
    local pattern="$1" limit_s="$2" log="$3"
    for _ in $(seq $((limit_s * 5))); do
        xdotool search --name "$pattern" >/dev/null 2>&1 && return 0
        sleep 0.2
    done
    echo "The window did not show within ${limit_s} s" >&2
    tail -20 "$log" >&2
    exit 1
}

# start_simulated_instrument SIMULATOR ARGUMENTS...: starts the simulator
# (tools/instrument-sim), which prints the port path of its instrument first,
# and sets port to that path; ends the script when none comes. sim_kind
# names the kind of device looked for (instrument when not set).
start_simulated_instrument() {
    local simulator="$1"
    shift
    "$simulator" "$@" >"$work/sim.out" 2>"$work/sim.err" &
    pids+=($!)
    port=""
    for _ in $(seq 50); do
        port="$(awk -F'\t' -v kind="${sim_kind:-instrument}" '$2 == kind { print $1; exit }' "$work/sim.out")"
        [ -n "$port" ] && break
        sleep 0.1
    done
    [ -n "$port" ] || { echo "The simulated instrument did not start" >&2; cat "$work/sim.err" >&2; exit 1; }
}
