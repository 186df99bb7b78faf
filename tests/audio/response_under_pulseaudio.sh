#!/usr/bin/env bash
# The frequency response measured from the command line through a known filter, under the private
# PulseAudio server of with_private_pulseaudio.sh: a null sink of its own at 48,000 Hz, whose monitor is the
# input, behind LADSPA's one-pole low-pass at 1 kHz (module-ladspa-sink), which the measurement plays to.
# Both methods must match the filter's response within 0.2 dB and 2 degrees from 20 Hz to 20 kHz, and its
# -3 dB point within 1 %. Then the refusals, each with its own status: an amplifier of 4 instead of the
# filter clips the input (4); a sink nobody records brings no signal back (5); no sound server, no device (3).
#
# With the reference on (given the plugin lowpass_on_left.so): a stereo null sink whose monitor is the input,
# behind a stereo LADSPA sink whose channel 1 passes the same SDK low-pass and channel 2 comes straight back;
# both methods, channel 1 over channel 2, within the same bounds.
#
# Then the window's own test program, if given, through the same filters.
#
# usage: response_under_pulseaudio.sh PROGRAM CHECKER (response_against_filter.py) [WINDOW_TEST [PLUGIN]]
set -euo pipefail
program=$1 checker=$2 window_test=${3:-} plugin=${4:-}
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

pactl load-module module-null-sink sink_name=response_loop rate=48000 channels=1 channel_map=mono >/dev/null
pactl load-module module-ladspa-sink sink_name=dut sink_master=response_loop plugin=filter label=lpf \
    control=1000 >/dev/null
pactl load-module module-ladspa-sink sink_name=loud sink_master=response_loop plugin=amp label=amp_mono \
    control=4 >/dev/null
pactl load-module module-null-sink sink_name=nowhere rate=48000 channels=1 channel_map=mono >/dev/null
if [ -n "$plugin" ]; then
    pactl load-module module-null-sink sink_name=reference_loop rate=48000 channels=2 \
        channel_map=front-left,front-right >/dev/null
    pactl load-module module-ladspa-sink sink_name=dut_and_reference sink_master=reference_loop \
        plugin="$plugin" label=lpf_left control=1000 channels=2 channel_map=front-left,front-right >/dev/null
    parec --latency-msec=10 -d reference_loop.monitor </dev/null >/dev/null 2>&1 &
    pids+=($!)
fi
# A low-latency reader on the monitor from the start: an idle null sink hands a new recorder its first
# buffer late.
parec --latency-msec=10 -d response_loop.monitor </dev/null >/dev/null 2>&1 &
pids+=($!)

failed=0
expect_status() {  # expect_status WHAT STATUS COMMAND...
    local what=$1 expected=$2 status=0
    shift 2
    "$@" >"$work/out" 2>"$work/err" || status=$?
    if [ "$status" != "$expected" ]; then
        echo "FAIL: $what: status $status, not $expected"
        cat "$work/out" "$work/err"
        failed=1
    else
        echo "ok: $what: status $status: $(cat "$work/out" "$work/err")"
    fi
}

for method in sweep stepped; do
    csv="$work/$method.csv"
    expect_status "the $method through the low-pass" 0 \
        "$program" --response 20:20000 --response-csv "$csv" --response-method "$method" \
        --device response_loop.monitor --output-device dut
    if [ -f "$csv" ]; then
        python3 "$checker" "$csv" 1000 48000 20 20000 0.2 2 || failed=1
    fi
done

if [ -n "$plugin" ]; then
    for method in sweep stepped; do
        csv="$work/$method-reference.csv"
        expect_status "the $method through the low-pass, the reference on" 0 \
            "$program" --response 20:20000 --response-csv "$csv" --response-method "$method" \
            --response-reference --device reference_loop.monitor --output-device dut_and_reference
        if [ -f "$csv" ]; then
            python3 "$checker" "$csv" 1000 48000 20 20000 0.2 2 || failed=1
        fi
    done
fi

expect_status "an amplifier of 4 clips" 4 \
    "$program" --response 20:20000 --response-csv "$work/clipped.csv" --device response_loop.monitor \
    --output-device loud
grep -q "^# not measured: The input clipped" "$work/clipped.csv" || { echo "FAIL: no refusal in the CSV"; failed=1; }
grep -q "^frequency_hz" "$work/clipped.csv" && { echo "FAIL: a clipped measurement has rows"; failed=1; }

expect_status "nothing comes back" 5 \
    "$program" --response 20:20000 --response-csv "$work/none.csv" --device response_loop.monitor \
    --output-device nowhere
expect_status "no sound server" 3 \
    env PULSE_SERVER="unix:$work/no-server" "$program" --response 20:20000 --response-csv "$work/x.csv"
if [ -n "$window_test" ]; then
    QT_QPA_PLATFORM=offscreen "$window_test" || failed=1
fi
exit $failed
