#!/usr/bin/env bash
# Makes docs/trigger-burst.png: the program on a virtual display recording a tone burst (10 ms of 1 kHz at half
# scale every 100 ms, silence between) from a null sink of the private PulseAudio server, 20 ms sweeps, a
# rising trigger at level 20 in Normal mode with 25 % pre-trigger and the trigger marks on: the burst's start
# and the silence that leads up to it.
#   tests/audio/with_private_pulseaudio.sh docs/trigger_screenshot.sh build/plain/source/oscilloscope \
#       build/plain/tests/x11_probe
set -euo pipefail
program=$1 probe=$2
docs=$(cd "$(dirname "$0")" && pwd)
source "$docs/../tests/e2e/launch_on_xvfb.sh"
pactl load-module module-null-sink sink_name=tone_burst rate=20000 channels=1 >/dev/null
sox -D -n -r 20000 -c 1 -b 16 -e signed-integer -t raw - synth 0.01 sine 1000 vol 0.5 pad 0 0.09 repeat 599 2>/dev/null \
    | pacat --device=tone_burst --rate=20000 --channels=1 --format=s16le --latency-msec=20 &
player=$!
wrapper=$(mktemp)
trap 'rm -f "$wrapper"; kill $player 2>/dev/null; stop_launched' EXIT
printf '#!/bin/sh\nexec "%s" --device tone_burst.monitor\n' "$(realpath "$program")" >"$wrapper"
chmod +x "$wrapper"
launch_on_xvfb "$wrapper" /dev/null

pointer_at 360 66 && xdotool click 4 click 4  # Horiz. View: two steps up, "20 ms"
pointer_at 616 26 && xdotool click 5          # Trigger: one step down, "Ascendente"
pointer_at 616 64 && xdotool click 1          # the level's handle, at 0
for _ in $(seq 20); do xdotool key Right; done  # level 20
xdotool key --window "$window" ctrl+n ctrl+p ctrl+p ctrl+g  # Normal mode, 25 % pre-trigger, trigger marks
pointer_at 61 28 && xdotool click 1           # Start, on "Audio Input"
sleep 3
"$probe" spectrum "$window" "$docs/trigger-burst.png" >/dev/null || true
"$probe" close "$window"
