#!/usr/bin/env bash
# Takes the screenshot that the AppStream metainfo shows: the real program on a virtual display, recording a
# 500 Hz tone from a private PulseAudio server, 10 ms per sweep, triggered on the rising edge.
#   packaging/screenshots/take_screenshot.sh <oscilloscope> <x11_probe> [<png>]
# x11_probe is built with the tests (cmake --build build --target x11_probe).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tests="$here/../../tests"
if [ -z "${PRIVATE_PULSEAUDIO_PID:-}" ]; then  # first, start the sound server with its tone
    exec "$tests/audio/with_private_pulseaudio.sh" "$0" "$(realpath "$1")" "$(realpath "$2")" \
        "$(realpath -m "${3:-$here/tone.png}")"
fi
program=$1 probe=$2 png=$3
log=$(mktemp)
source "$tests/e2e/launch_on_xvfb.sh"
launch_on_xvfb "$program" "$log"

pointer_at 360 66 && xdotool click 4 click 4 click 4  # Horiz. View: three steps up, "  10 ms"
pointer_at 360 26 && xdotool click 4 click 4          # Vert. View: two steps up, "-80 -> 80"
pointer_at 616 26 && xdotool click 5                  # Trigger: one step down, "Ascendente"
pointer_at 61 28 && xdotool click 1                   # Start
xdotool mousemove 0 0                                 # the pointer out of the picture

# 10 ms of the 500 Hz tone are 5 periods across the chart; the probe saves the window as it checks it.
for _ in $(seq 100); do
    if "$probe" sine "$window" 5 "$png"; then shot=ok; break; fi
    sleep 0.2
done
[ "${shot:-}" = ok ] || { echo "no tone on the chart; see $png"; cat "$log"; exit 1; }
"$probe" close "$window"
echo "saved $png"
