#!/usr/bin/env bash
# CPU of the whole program while it records the stereo test tones at 16-bit stereo 48,000 Hz (Start on
# "Audio Input", 100 ms sweeps), alone and while it also plays --generate sine:1000:-6 at the output's default format (16-bit stereo
# 48,000 Hz): each from a fresh launch on a virtual display, measured over 20 s after 3 s of settling, from
# the process's own user and system time. Run it under tests/audio/with_private_pulseaudio.sh.
#   benchmarks/output_figures.sh <oscilloscope> [seconds]
set -euo pipefail
program=$1 seconds=${2:-20}
: "${PRIVATE_PULSEAUDIO_PID:?run under tests/audio/with_private_pulseaudio.sh}"
out=$(mktemp -d)
source "$(dirname "$0")/../tests/e2e/launch_on_xvfb.sh"
ticks=$(getconf CLK_TCK)

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$program_pid/stat"; }

measure() {
    local name=$1
    shift
    printf '#!/bin/sh\nexec %q --device scope_stereo.monitor --rate 48000 --channels 2 --bits 16' "$program" >"$out/launch"
    for argument in "$@"; do printf ' %q' "$argument" >>"$out/launch"; done
    chmod +x "$out/launch"
    launch_on_xvfb "$out/launch" "$out/stderr.log"
    # The Generator window that --generate opens may lie over the Start button: the main window on top.
    xdotool windowraise "$window"
    sleep 0.5
    local streams
    streams=$(pactl list source-outputs short | wc -l)
    pointer_at 61 28 && xdotool click 1  # Start
    sleep 1
    # Recording runs: the program's capture stream has joined the server's source outputs.
    [ "$(pactl list source-outputs short | wc -l)" -gt "$streams" ] || { echo "$name: no recording"; return 1; }
    sleep 3
    local before after
    before=$(cpu_ticks)
    sleep "$seconds"
    after=$(cpu_ticks)
    awk -v name="$name" -v used=$((after - before)) -v ticks="$ticks" -v seconds="$seconds" \
        'BEGIN { printf "%s: %.1f %% of one core\n", name, 100 * used / ticks / seconds }'
    stop_launched
    launched_pids=()
}

measure "recording alone"
measure "recording and generating" --generate sine:1000:-6
rm -rf "$out"
