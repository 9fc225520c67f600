# Sourced by the screenshot scripts once they have set root and build: the
# virtual display's helpers (tools/virtual-display.sh), the paths of the
# build's tools, a build when one the script runs is missing, the private
# folders a program runs with, stand-in services, and the clicks and shots
# the scripts take.

. "$root/tools/virtual-display.sh"

simulator="$build/tools/instrument-sim/instrument-sim"
window="$build/tools/instrument-window/instrument-window"
viewer="$build/tools/data-viewer/data-viewer"

# need_built PROGRAM...: builds the tree in $build when one of the programs
# is missing; only the targets in build_targets when that is set.
need_built() {
    local program
    for program in "$@"; do
        [ -x "$program" ] && continue
        echo "Building the tools in $build" >&2
        if [ -n "${build_targets:-}" ]; then
            # shellcheck disable=SC2086 # a list of target names
            cmake --build "$build" --target $build_targets >/dev/null
        else
            "$root/scripts/build.sh" "$build" >/dev/null
        fi
        return
    done
}

# private_folders [FOLDER...]: data, configuration, runtime and home folders
# in the work folder, and any others named; the runtime folder private, as
# the system's would be.
private_folders() {
    mkdir -p "$work/data" "$work/config" "$work/runtime" "$work/home" "$@"
    chmod 700 "$work/runtime"
}

# start_stand_in PROGRAM NAME LIMIT_S: a stand-in service with its files in
# $work/NAME and its log in $work/NAME.log; ends the script when it has not
# said it is ready within the limit.
start_stand_in() {
    local program="$1" name="$2" limit_s="$3"
    "$program" --folder "$work/$name" >"$work/$name.log" 2>&1 &
    pids+=($!)
    for _ in $(seq $((limit_s * 5))); do
        grep -q '^ready' "$work/$name.log" && return 0
        sleep 0.2
    done
    echo "The stand-in $name did not start" >&2
    tail -20 "$work/$name.log" >&2
    exit 1
}

# open_window_on_port MODEL LIMIT_S SETTLE_S: the virtual display and the
# instrument window (without the administrator controls) on the simulated
# device's port, its data and settings in the work folder; waits until it
# shows, then SETTLE_S seconds for what it loads.
open_window_on_port() {
    local model="$1" limit_s="$2" settle_s="$3"
    start_virtual_display
    private_folders
    HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" \
        TEV_EXTRA_SERIAL_PORTS="$port" "$window" --port "$port" --model "$model" >"$work/window.log" 2>&1 &
    pids+=($!)
    wait_for_window "^TEV Instrument: " "$limit_s" "$work/window.log"
    sleep "$settle_s"
}

# open_administrator_window FAMILY SERIAL MODEL: the simulated instrument of
# that family and serial number, and the instrument window on it with the
# administrator controls once it has loaded; the output folder made.
open_administrator_window() {
    local family="$1" serial="$2" model="$3"
    need_programs Xvfb import xdotool
    need_built "$simulator" "$window"
    mkdir -p "$output"
    start_simulated_instrument "$simulator" --family "$family" --serial "$serial" --live --quiet
    open_window_on_simulated_instrument "$window" "$model"
}

# click X Y [SECONDS]: a left click there, then a pause for what it opens
# (click_pause seconds unless given; half a second unless that is set).
click() {
    xdotool mousemove "$1" "$2" click 1
    sleep "${3:-${click_pause:-0.5}}"
}

# shot NAME: the whole screen into the output folder as shot_prefix NAME.
shot() {
    import -window root "$output/${shot_prefix:-}$1"
    echo "$output/${shot_prefix:-}$1"
}
