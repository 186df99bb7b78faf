#!/usr/bin/env bash
# The whole program's CPU with live audio, beside an earlier build of it and beside xoscope (Debian's
# package), each on a virtual display of its own, with the X server's CPU counted too. Run under
# tests/audio/with_private_pulseaudio.sh, which plays a 500 Hz tone into the default input:
#   tests/audio/with_private_pulseaudio.sh benchmarks/display_figures.sh build/plain/source/oscilloscope \
#       <earlier build's oscilloscope> [rounds] [seconds]
# For each time span (10, 100 and 200 ms; xoscope at 1, 10 and 20 ms a division over its ten divisions), the
# three programs take turns, in an order reversed every round, so that a busy machine weighs on all alike.
# Each line: program, span, round, its CPU and the X server's, in % of one core. Optional arguments: rounds
# (3), seconds measured (15), spans ("10 100 200"), and a capture format and source as "RATE CHANNELS BITS
# SOURCE" (the program's default format and the default source when left out), such as "48000 2 16
# scope_stereo.monitor"; xoscope then records SOURCE at RATE, else the default source at 22,050 Hz.
set -euo pipefail
now=$1 before=$2 rounds=${3:-3} seconds=${4:-15} spans=${5:-10 100 200} format=${6:-}
format_options=() xoscope_rate=22050
if [ -n "$format" ]; then
    read -r rate channels bits source <<<"$format"
    format_options=(--rate "$rate" --channels "$channels" --bits "$bits" --device "$source") xoscope_rate=$rate
    export PULSE_SOURCE=$source  # xoscope records the default source
fi
ticks=$(getconf CLK_TCK)

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# Starts Xvfb, sets DISPLAY and xvfb_pid.
start_display() {
    exec 5< <(Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp -noreset 2>/dev/null)
    xvfb_pid=$!
    local display
    read -r -t 30 display <&5 || { echo "Xvfb did not start" >&2; return 1; }
    export DISPLAY=":$display"
}

# Waits for a window named $1; sets window, X and Y.
wait_window() {
    window=""
    for _ in $(seq 300); do
        window=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1) || true
        [ -n "$window" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || { echo "no window named $1" >&2; return 1; }
    eval "$(xdotool getwindowgeometry --shell "$window")"
}

# Launches program $1 ("now", "before" or "xoscope") at span $2 ms and starts recording; sets pid.
launch() {
    local which=$1 span=$2
    if [ "$which" = xoscope ]; then
        for attempt in 1 2; do
            QT_QPA_PLATFORM= xoscope -r "$xoscope_rate" -s "$((span / 10))" >/dev/null 2>&1 &
            pid=$!
            wait_window xoscope && return
            kill "$pid" 2>/dev/null || true
        done
        return 1
    fi
    local program=$now
    [ "$which" = before ] && program=$before
    # Now and then a program started the moment its display came up does not live to show its window:
    # it is started once more.
    for attempt in 1 2; do
        QT_QPA_PLATFORM=xcb "$program" "${format_options[@]}" >/dev/null 2>&1 &
        pid=$!
        wait_window "Trabalho Prático I" && break
        kill "$pid" 2>/dev/null || true
        [ "$attempt" -eq 2 ] && return 1
    done
    xdotool mousemove --sync $((X + 360)) $((Y + 66))
    case $span in  # the selector starts at 100 ms; the wheel steps through its entries
        10) xdotool click 4 click 4 click 4 ;;
        200) xdotool click 5 ;;
    esac
    xdotool mousemove --sync $((X + 61)) $((Y + 28)) click 1  # Start, "Audio Input"
}

measure() {
    local which=$1 span=$2 round=$3
    start_display
    launch "$which" "$span"
    sleep 3  # the stream settles
    local p0 x0 p1 x1
    p0=$(cpu_ticks "$pid") x0=$(cpu_ticks "$xvfb_pid")
    sleep "$seconds"
    p1=$(cpu_ticks "$pid") x1=$(cpu_ticks "$xvfb_pid")
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    awk -v w="$which" -v s="$span" -v r="$round" -v p=$((p1 - p0)) -v x=$((x1 - x0)) -v t="$ticks" \
        -v d="$seconds" 'BEGIN { printf "%-8s %3d ms  round %d  program %5.1f %%  X server %5.1f %%  together %5.1f %%\n",
        w, s, r, 100 * p / t / d, 100 * x / t / d, 100 * (p + x) / t / d }'
}

for span in $spans; do
    for round in $(seq "$rounds"); do
        order=(before now xoscope)
        [ $((round % 2)) -eq 0 ] && order=(xoscope now before)
        for which in "${order[@]}"; do measure "$which" "$span" "$round"; done
    done
done
