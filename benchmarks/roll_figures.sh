#!/usr/bin/env bash
# The whole program's CPU, and the X server's, with a 10 s roll beside a 10 ms sweep of live audio, each run
# on a virtual display of its own, at the default format and at 16-bit stereo 192,000 Hz. Run under
# tests/audio/with_private_pulseaudio.sh, which plays a 500 Hz tone into the default input and test tones
# into "scope_stereo":
#   tests/audio/with_private_pulseaudio.sh benchmarks/roll_figures.sh build/plain/source/oscilloscope [rounds] [seconds]
# The program starts with --span, "Audio Input" is started with a click, and the roll is left to fill its
# span before measuring. The two spans take turns, in an order reversed every round. Each line: format,
# span, round, the program's CPU and the X server's, in % of one core; then the ratios of the means.
set -euo pipefail
program=$1 rounds=${2:-3} seconds=${3:-15}
ticks=$(getconf CLK_TCK)

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

start_display() {
    exec 5< <(Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp -noreset 2>/dev/null)
    xvfb_pid=$!
    local display
    read -r -t 30 display <&5 || { echo "Xvfb did not start" >&2; return 1; }
    export DISPLAY=":$display"
}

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

# Measures the program at span $1 ms with the options $2 (a format); prints "program% X%".
measure() {
    local span=$1 options=$2
    start_display
    # shellcheck disable=SC2086
    QT_QPA_PLATFORM=xcb "$program" --span "$span" $options >/dev/null 2>&1 &
    pid=$!
    wait_window "Trabalho Prático I"
    xdotool mousemove --sync $((X + 61)) $((Y + 28)) click 1  # Start, "Audio Input"
    sleep 12  # the stream settles, and a 10 s roll fills its span
    local p0 x0 p1 x1
    p0=$(cpu_ticks "$pid") x0=$(cpu_ticks "$xvfb_pid")
    sleep "$seconds"
    p1=$(cpu_ticks "$pid") x1=$(cpu_ticks "$xvfb_pid")
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    awk -v p=$((p1 - p0)) -v x=$((x1 - x0)) -v t="$ticks" -v d="$seconds" \
        'BEGIN { printf "%.2f %.2f\n", 100 * p / t / d, 100 * x / t / d }'
}

for format in "default|" "192000 Hz stereo|--rate 192000 --channels 2 --bits 16 --device scope_stereo.monitor"; do
    name=${format%%|*} options=${format#*|}
    sums=""
    declare -A program_sum=() x_sum=()
    for round in $(seq "$rounds"); do
        order=(10 10000)
        [ $((round % 2)) -eq 0 ] && order=(10000 10)
        for span in "${order[@]}"; do
            read -r p x < <(measure "$span" "$options")
            printf '%-17s %5s ms  round %d  program %5.1f %%  X server %5.1f %%  together %5.1f %%\n' \
                "$name" "$span" "$round" "$p" "$x" "$(echo "$p + $x" | bc)"
            program_sum[$span]=$(echo "${program_sum[$span]:-0} + $p" | bc)
            x_sum[$span]=$(echo "${x_sum[$span]:-0} + $x" | bc)
        done
    done
    printf '%-17s 10 s roll / 10 ms sweep: program %.2f, program and X server %.2f\n' "$name" \
        "$(echo "${program_sum[10000]} / ${program_sum[10]}" | bc -l)" \
        "$(echo "(${program_sum[10000]} + ${x_sum[10000]}) / (${program_sum[10]} + ${x_sum[10]})" | bc -l)"
    unset program_sum x_sum
done
