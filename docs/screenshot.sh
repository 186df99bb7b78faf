#!/usr/bin/env bash
# Makes docs/instrument.png: the program on a virtual display, recording the 500 Hz tone of a private
# PulseAudio server, triggered on a rising crossing, with the measurements and the cursors on.
#   tests/audio/with_private_pulseaudio.sh docs/screenshot.sh build/source/oscilloscope build/tests/x11_probe
set -euo pipefail
program=$1 probe=$2
docs=$(cd "$(dirname "$0")" && pwd)
source "$docs/../tests/e2e/launch_on_xvfb.sh"
launch_on_xvfb "$program" /dev/null

pointer_at 360 66 && xdotool click 4 click 4  # Horiz. View: two steps up, "20 ms"
pointer_at 616 26 && xdotool click 5          # Trigger: one step down, "Ascendente"
pointer_at 61 28 && xdotool click 1           # Start, on the first source, "Audio Input"
sleep 2
xdotool key --window "$window" ctrl+m ctrl+k  # Measurements, Cursors
sleep 1
"$probe" sine "$window" 10 "$docs/instrument.png" || true
"$probe" close "$window"
