#!/usr/bin/env bash
# The whole program as a user meets it: launched on a virtual display of its own, driven through its controls
# with the mouse, it draws the generator's sine, and it ends with status 0 when its window is closed.
#   program_under_xvfb.sh <oscilloscope> <x11_probe> <folder for the screenshot>
set -euo pipefail
program=$1 probe=$2 out=$3
mkdir -p "$out"
unset PULSE_SERVER
source "$(dirname "$0")/launch_on_xvfb.sh"
launch_on_xvfb "$program" "$out/program.log"
echo "launch to window shown: $launch_ms ms"

pointer_at 128 66 && xdotool click 5                  # Source: one step down, "Sine Wave - 250Hz"
pointer_at 360 66 && xdotool click 4 click 4 click 4  # Horiz. View: three steps up, "  10 ms"
pointer_at 61 28 && xdotool click 1                   # Start

# Wait for the trace: 10 ms of the 250 Hz sine are 2.5 periods across the chart.
for _ in $(seq 100); do
    if "$probe" sine "$window" 2.5 "$out/screenshot.png"; then sine=ok; break; fi
    sleep 0.2
done
[ "${sine:-}" = ok ] || { echo "no sine on the chart; see $out/screenshot.png"; exit 1; }

"$probe" close "$window"
for _ in $(seq 200); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$program_pid" 2>/dev/null; then echo "the program did not end within 20 s of the close"; exit 1; fi
wait "$program_pid" && status=0 || status=$?
echo "exit status $status"
[ "$status" -eq 0 ]
