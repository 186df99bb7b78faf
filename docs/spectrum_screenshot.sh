#!/usr/bin/env bash
# Makes docs/spectrum-thd.png: the spectrum window on a virtual display, opened by a setup (--setup), of a
# 1 kHz tone with a little white noise, driven into soft clipping (sox's overdrive), at 16 bits and 48,000 Hz
# from a null sink of the private PulseAudio server: logarithmic frequency axis, Blackman-Harris window,
# 16,384 points, averaging of 16 spectra, and the readout with THD+N, SINAD, SNR and the harmonics' levels.
#   tests/audio/with_private_pulseaudio.sh docs/spectrum_screenshot.sh build/plain/source/oscilloscope \
#       build/plain/tests/x11_probe
set -euo pipefail
program=$1 probe=$2
docs=$(cd "$(dirname "$0")" && pwd)
source "$docs/../tests/e2e/launch_on_xvfb.sh"
pactl load-module module-null-sink sink_name=driven_tone rate=48000 channels=1 >/dev/null
sox -D -n -r 48000 -c 1 -b 16 -e signed-integer -t raw - synth 600 whitenoise vol 0.03 synth 600 sine mix 1000 overdrive 8 vol 0.4 2>/dev/null \
    | pacat --device=driven_tone --rate=48000 --channels=1 --format=s16le --latency-msec=20 &
player=$!
setup=$(mktemp --suffix=.json) wrapper=$(mktemp)
trap 'rm -f "$setup" "$wrapper"; kill $player 2>/dev/null; stop_launched' EXIT
cat >"$setup" <<'JSON'
{
    "version": 1,
    "source": "audio-input",
    "input": {"device": "driven_tone.monitor", "format": {"rateHz": 48000, "channels": 1, "bits": 16}},
    "spectrum": {"open": true, "fftSize": 16384, "window": "blackman-harris", "averaging": "16",
                 "logFrequency": true, "dbPerDivision": 10, "referenceDbfs": 0, "quality": true,
                 "harmonics": true}
}
JSON
printf '#!/bin/sh\nexec "%s" --setup "%s"\n' "$(realpath "$program")" "$setup" >"$wrapper"
chmod +x "$wrapper"
launch_on_xvfb "$wrapper" /dev/null

spectrum=""
for _ in $(seq 100); do  # the setup opens the spectrum window
    spectrum=$(xdotool search --onlyvisible --name "^Spectrum$" | head -n 1) && [ -n "$spectrum" ] && break
    sleep 0.1
done
xdotool windowmove --sync "$spectrum" 0 520  # beside the main window, not over its Start button
xdotool windowfocus "$window" 2>/dev/null || true
pointer_at 61 28 && xdotool click 1  # Start, on "Audio Input"
sleep 8                              # 16 blocks of 16,384 samples averaged, and more
"$probe" spectrum "$spectrum" "$docs/spectrum-thd.png" >/dev/null || true
"$probe" close "$window"
