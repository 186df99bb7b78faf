#!/usr/bin/env bash
# Makes docs/generator.png: the "Generator" window on a virtual display, channel 1 a 1 kHz sine at -6 dBFS,
# channel 2 an exponential sweep from 20 Hz to 20 kHz in bursts, the output off (as it starts).
#   tests/audio/with_private_pulseaudio.sh docs/generator_screenshot.sh build/plain/source/oscilloscope \
#       build/plain/tests/x11_probe
set -euo pipefail
program=$1 probe=$2
docs=$(cd "$(dirname "$0")" && pwd)
source "$docs/../tests/e2e/launch_on_xvfb.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"; stop_launched' EXIT
cat >"$work/generator.json" <<'SETUP'
{"version": 1,
 "generator": {"waveform1": "sine", "frequencyHz1": 1000, "levelDbfs1": -6,
               "waveform2": "sweep", "levelDbfs2": -12, "sweepStartHz2": 20, "sweepStopHz2": 20000,
               "sweepSeconds2": 5, "burst2": true, "burstOn2": 100, "burstOff2": 50}}
SETUP
printf '#!/bin/sh\nexec "%s" --setup "%s"\n' "$(realpath "$program")" "$work/generator.json" >"$work/run"
chmod +x "$work/run"
launch_on_xvfb "$work/run" "$work/log"
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key --window "$window" ctrl+shift+g
generator=""
for _ in $(seq 100); do
    generator=$(xdotool search --onlyvisible --name "^Generator$" 2>/dev/null | head -n 1) || true
    [ -n "$generator" ] && break
    sleep 0.1
done
[ -n "$generator" ] || { echo "the Generator window did not open"; cat "$work/log"; exit 1; }
xdotool windowmove --sync "$generator" 0 0
sleep 1
"$probe" spectrum "$generator" "$docs/generator.png" >/dev/null || true
"$probe" close "$window"
