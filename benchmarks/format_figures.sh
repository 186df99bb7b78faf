#!/usr/bin/env bash
# The whole program's CPU and resident memory at each capture format, on a virtual display, with live audio:
# run under tests/audio/with_private_pulseaudio.sh, recording its "Stereo test tones" (1 kHz left, 3 kHz
# right, 48,000 Hz):
#   tests/audio/with_private_pulseaudio.sh benchmarks/format_figures.sh build/plain/source/oscilloscope [rounds] [seconds]
# Each round launches the program at each format in turn (the order reversed every other round, so that a
# busy machine weighs on all alike), at 10 ms sweeps: its resident memory idle (the window open, stopped),
# then recording, and its CPU over the seconds measured (X server's apart). One line each.
set -euo pipefail
program=$(realpath "$1") rounds=${2:-3} seconds=${3:-10}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../tests/e2e/launch_on_xvfb.sh"
ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
rss_kib() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }
wrapper=$(mktemp) log=$(mktemp)
trap 'rm -f "$wrapper" "$log"; stop_launched' EXIT

formats=("20000 1 8" "48000 2 16" "192000 2 16")
measure() {
    local rate channels bits
    read -r rate channels bits <<<"$1"
    printf '#!/bin/sh\nexec "%s" --device scope_stereo.monitor --rate %s --channels %s --bits %s\n' \
        "$program" "$rate" "$channels" "$bits" >"$wrapper"
    chmod +x "$wrapper"
    launch_on_xvfb "$wrapper" "$log"
    sleep 2
    local idle; idle=$(rss_kib "$program_pid")
    pointer_at 360 66 && xdotool click 4 click 4 click 4  # "  10 ms"
    pointer_at 61 28 && xdotool click 1                   # Start
    sleep 3
    local before; before=$(cpu_ticks "$program_pid")
    sleep "$seconds"
    local after; after=$(cpu_ticks "$program_pid")
    local running; running=$(rss_kib "$program_pid")
    local cpu; cpu=$(awk -v t=$(( after - before )) -v hz="$ticks" -v s="$seconds" 'BEGIN {printf "%.1f", t * 100 / hz / s}')
    echo "format ${rate}Hz/${channels}ch/${bits}bit round $2: cpu ${cpu}%," \
         "rss idle ${idle} KiB, recording ${running} KiB (+$(( running - idle )) KiB)"
    kill "$program_pid" "$xvfb_pid" 2>/dev/null || true
    wait "$program_pid" "$xvfb_pid" 2>/dev/null || true
}
for round in $(seq "$rounds"); do
    if (( round % 2 )); then order=(0 1 2); else order=(2 1 0); fi
    for i in "${order[@]}"; do measure "${formats[$i]}" "$round"; done
done
