#!/usr/bin/env bash
# Makes docs/response.png: the "Frequency response" window on a virtual display, opened by a setup (--setup),
# after a sweep from 20 Hz to 20 kHz through LADSPA's one-pole low-pass at 1 kHz, which the private PulseAudio
# server puts between the output (the default sink, "dut") and the input (the default source, the null sink's
# monitor); with a 1/24 octave smoothing and the distortion as the faint trace. Measure is reached by the
# keyboard, as a user without a mouse would. With UNPLUGGED=1 the output goes to a sink nobody records, as a
# cable left out would, and the picture is docs/response-nothing-back.png.
#   tests/audio/with_private_pulseaudio.sh docs/response_screenshot.sh build/plain/source/oscilloscope \
#       build/plain/tests/x11_probe
set -euo pipefail
program=$1 probe=$2
docs=$(cd "$(dirname "$0")" && pwd)
source "$docs/../tests/e2e/launch_on_xvfb.sh"
pactl load-module module-null-sink sink_name=response_loop rate=48000 channels=1 channel_map=mono >/dev/null
pactl load-module module-ladspa-sink sink_name=dut sink_master=response_loop plugin=filter label=lpf \
    control=1000 >/dev/null
pactl load-module module-null-sink sink_name=unplugged rate=48000 channels=1 channel_map=mono >/dev/null
name=response
if [ "${UNPLUGGED:-0}" = 1 ]; then pactl set-default-sink unplugged; name=response-nothing-back; else pactl set-default-sink dut; fi
pactl set-default-source response_loop.monitor
parec --latency-msec=10 -d response_loop.monitor </dev/null >/dev/null 2>&1 &
reader=$!
setup=$(mktemp --suffix=.json) wrapper=$(mktemp)
trap 'rm -f "$setup" "$wrapper"; kill $reader 2>/dev/null; stop_launched' EXIT
cat >"$setup" <<'JSON'
{
    "version": 1,
    "response": {"open": true, "method": "sweep", "startHz": 20, "stopHz": 20000, "levelDbfs": -6,
                 "smoothing": 24, "phaseView": "wrapped", "faintTrace": "distortion"}
}
JSON
printf '#!/bin/sh\nexec "%s" --setup "%s"\n' "$(realpath "$program")" "$setup" >"$wrapper"
chmod +x "$wrapper"
launch_on_xvfb "$wrapper" /dev/null

response=""
for _ in $(seq 100); do  # the setup opens the window
    response=$(xdotool search --onlyvisible --name "^Frequency response$" | head -n 1) && [ -n "$response" ] && break
    sleep 0.1
done
xdotool windowmove --sync "$response" 0 0
xdotool windowfocus --sync "$response"
# From the method, the window's first control, to Measure: 14 steps of Tab.
xdotool key --delay 50 $(printf 'Tab %.0s' $(seq 14)) space
sleep 6  # the sweep and its analysis
"$probe" spectrum "$response" "$docs/$name.png" >/dev/null || true
"$probe" close "$window"
