#!/usr/bin/env bash
# Makes docs/two-channels.png: the program on a virtual display recording the "Stereo test tones" of a private
# PulseAudio server (1 kHz left, 3 kHz right) at 16-bit stereo 48,000 Hz, 10 ms sweeps triggered on a rising
# crossing of channel 1, with the measurements on.
#   tests/audio/with_private_pulseaudio.sh docs/two_channels_screenshot.sh build/plain/source/oscilloscope \
#       build/plain/tests/x11_probe
set -euo pipefail
program=$1 probe=$2
docs=$(cd "$(dirname "$0")" && pwd)
source "$docs/../tests/e2e/launch_on_xvfb.sh"
wrapper=$(mktemp)
trap 'rm -f "$wrapper"; stop_launched' EXIT
printf '#!/bin/sh\nexec "%s" --device scope_stereo.monitor --rate 48000 --channels 2 --bits 16\n' \
    "$(realpath "$program")" >"$wrapper"
chmod +x "$wrapper"
launch_on_xvfb "$wrapper" /dev/null

pointer_at 360 66 && xdotool click 4 click 4 click 4  # Horiz. View: three steps up, "  10 ms"
pointer_at 616 26 && xdotool click 5                  # Trigger: one step down, "Ascendente"
pointer_at 61 28 && xdotool click 1                   # Start, on "Audio Input"
sleep 2
xdotool key --window "$window" ctrl+m                 # Measurements
sleep 1
"$probe" spectrum "$window" "$docs/two-channels.png" >/dev/null || true
"$probe" close "$window"
