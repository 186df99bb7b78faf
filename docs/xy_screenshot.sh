#!/usr/bin/env bash
# Makes docs/xy-circle.png: the program on a virtual display, the generator's sine at 16-bit stereo 48,000 Hz
# (channel 2 a quarter period behind channel 1) in X-Y mode: a circle.
#   docs/xy_screenshot.sh build/plain/source/oscilloscope build/plain/tests/x11_probe
set -euo pipefail
program=$1 probe=$2
docs=$(cd "$(dirname "$0")" && pwd)
source "$docs/../tests/e2e/launch_on_xvfb.sh"
wrapper=$(mktemp)
trap 'rm -f "$wrapper"; stop_launched' EXIT
printf '#!/bin/sh\nexec "%s" --rate 48000 --channels 2 --bits 16\n' "$(realpath "$program")" >"$wrapper"
chmod +x "$wrapper"
launch_on_xvfb "$wrapper" /dev/null

pointer_at 128 66 && xdotool click 5                  # Source: one step down, "Sine Wave - 250Hz"
pointer_at 360 66 && xdotool click 4 click 4 click 4  # Horiz. View: three steps up, "  10 ms"
pointer_at 61 28 && xdotool click 1                   # Start
sleep 1
xdotool key --window "$window" ctrl+y                 # X-Y mode
sleep 1
"$probe" spectrum "$window" "$docs/xy-circle.png" >/dev/null || true
"$probe" close "$window"
