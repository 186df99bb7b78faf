#!/usr/bin/env bash
# Makes docs/panel.png: the program on a virtual display with its instrument panel open (Ctrl+D), the
# generator's sine at 16-bit stereo 48,000 Hz, a rising trigger and the measurements on.
#   docs/panel_screenshot.sh build/plain/source/oscilloscope build/plain/tests/x11_probe
set -euo pipefail
program=$1 probe=$2
docs=$(cd "$(dirname "$0")" && pwd)
source "$docs/../tests/e2e/launch_on_xvfb.sh"
wrapper=$(mktemp)
trap 'rm -f "$wrapper"; stop_launched' EXIT
printf '#!/bin/sh\nexec "%s" --rate 48000 --channels 2 --bits 16\n' "$(realpath "$program")" >"$wrapper"
chmod +x "$wrapper"
launch_on_xvfb "$wrapper" /dev/null

pointer_at 128 66 && xdotool click 5  # Source: one step down, "Sine Wave - 250Hz"
pointer_at 616 26 && xdotool click 5  # Trigger: one step down, "Ascendente"
pointer_at 61 28 && xdotool click 1   # Start
sleep 1
xdotool key --window "$window" ctrl+d ctrl+m  # the instrument panel, the measurements
# Tall enough for every group of the panel.
xdotool windowmove --sync "$window" 0 0 windowsize --sync "$window" 1032 940
sleep 1
"$probe" spectrum "$window" "$docs/panel.png" >/dev/null || true
"$probe" close "$window"
