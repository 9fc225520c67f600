# Shared by the screenshot scripts that run a window on a virtual X display:
# sourced, it checks the programs they need, makes a work folder removed on
# exit together with every process listed in pids, starts Xvfb, waits for a
# window and writes generated instrument files.

# need_programs PROGRAM...: ends the script when one is missing.
need_programs() {
    local program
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
# is ready), exported as DISPLAY; its screen is 1366x768 unless
# TEV_SCREEN_SIZE names another (1024x600, say).
start_virtual_display() {
    exec {display_fd}<> <(:)
    Xvfb -displayfd "$display_fd" -screen 0 "${TEV_SCREEN_SIZE:-1366x768}x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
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

# open_window_on_simulated_instrument WINDOW MODEL: starts the virtual
# display and the instrument window (tools/instrument-window) with the
# administrator controls on the simulated instrument's port, its data and
# settings in the work folder, and waits until it shows and has loaded.
open_window_on_simulated_instrument() {
    local window="$1" model="$2"
    start_virtual_display
    mkdir -p "$work/data" "$work/config" "$work/runtime" "$work/home"
    chmod 700 "$work/runtime"
    HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" \
        TEV_EXTRA_SERIAL_PORTS="$port" "$window" --port "$port" --model "$model" --administrator \
        >"$work/window.log" 2>&1 &
    pids+=($!)
    wait_for_window "^TEV Instrument: " 30 "$work/window.log"
    sleep 3 # the load and a status pass
}

# instrument_csv SERIAL DAYS CHANNELS: ten-minute rows that end now.
instrument_csv() {
    local serial="$1" days="$2" channels="$3"
    printf 'Instrument Name:,Orchard %s\r\nSerial Number:,%s\r\nComment:,Block 4 north\r\nDate,Time' "$serial" "$serial"
    for c in $(seq "$channels"); do printf ',Ch%d' "$c"; done
    printf '\r\n'
    local now start
    now="$(date +%s)"
    start=$((now - days * 86400))
    awk -v start="$start" -v rows=$((days * 144)) -v channels="$channels" 'BEGIN {
        for (r = 0; r < rows; r++) {
            t = start + r * 600
            line = strftime("%d/%m/%Y,%H:%M:%S", t)
            for (c = 1; c <= channels; c++)
                line = line sprintf(",%.3f", 20 + 8 * sin(r / 72.0 + c) + c)
            printf "%s\r\n", line
        }
    }'
}

# use_sample_repository: data, configuration and runtime folders of the work
# folder in place of the user's, and $work/repository with three generated
# instrument files.
use_sample_repository() {
    mkdir -p "$work/data" "$work/config" "$work/runtime" "$work/repository"
    chmod 700 "$work/runtime"
    export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
    instrument_csv SFM1F001 10 6 >"$work/repository/SFM1F001.csv"
    instrument_csv PSY1A017 10 4 >"$work/repository/PSY1A017.csv"
    instrument_csv GWN0B203 5 8 >"$work/repository/GWN0B203.csv"
}
