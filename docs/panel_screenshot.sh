#!/usr/bin/env bash
# Makes docs/panel.png: the program on a virtual display with its instrument panel open (Ctrl+D), the
# generator's sine at 16-bit stereo 48,000 Hz, a rising trigger and the measurements on, each chosen on the
# panel by the keyboard alone.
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

xdotool key --window "$window" ctrl+d   # the instrument panel
sleep 1
# On the panel: Source, one step down ("Sine Wave - 250Hz"); Trigger "Ascendente"; Measurements; Start.
xdotool key --window "$window" ctrl+m
pointer_at 61 28 && xdotool click 1     # the focus on Start, as a click gives it
for _ in 1 2 3 4; do xdotool key --window "$window" Tab; done  # Start, Save BMP, Vert. View, Trigger, Source
xdotool key --window "$window" Down
xdotool key --window "$window" shift+Tab Down                    # Trigger: "Ascendente"
pointer_at 61 28 && xdotool click 1     # Start
sleep 1
xdotool key --window "$window" Tab      # the keyboard's focus, marked
sleep 1
"$probe" spectrum "$window" "$docs/panel.png" >/dev/null || true
"$probe" close "$window"
