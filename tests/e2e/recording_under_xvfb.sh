#!/usr/bin/env bash
# The whole program recording "Audio Input" from a private PulseAudio server (run under
# tests/audio/with_private_pulseaudio.sh, which plays a 500 Hz tone), on a virtual display of its own:
#   closing-while-stalled: recording, the sound server is stopped in its tracks (SIGSTOP) and the window
#       closed; the process ends within a few seconds, with status 0 (a message box would hold it).
#   fast-clicks: 300 fast clicks on Start/Stop; once the program has handled the last (a Stop), it opens at most
#       one recording stream more (the start it may have been carrying out) and then records no longer; one more
#       click (a Start) and the trace follows it.
#   one-cycle: Start, the tone on the chart, Stop, close; status 0. Under AddressSanitizer, LeakSanitizer makes
#       a leak a failing status.
#   recording_under_xvfb.sh <case> <oscilloscope> <x11_probe> <folder for screenshots and the log>
set -euo pipefail
case_name=$1 program=$2 probe=$3 out=$4
: "${PRIVATE_PULSEAUDIO_PID:?run under tests/audio/with_private_pulseaudio.sh}"
mkdir -p "$out"
source "$(dirname "$0")/launch_on_xvfb.sh"

now_ms() { echo $(($(date +%s%N) / 1000000)); }
# Turns the wheel on Horiz. View (button 4 up, 5 down; "  10 ms" is three steps up from the start, "  20 ms"
# one down from there), then rests the pointer on Start/Stop, where it stays: xdotool's --sync move onto the
# spot the pointer is on waits for a move that never comes.
wheel_on_view() { pointer_at 360 66 && xdotool click --repeat "$2" "$1" && pointer_at 61 28; }
start_stop() { xdotool click 1; }
# The tone spread over the chart: 5 periods in 10 ms, 10 in 20 ms. Up to 30 s.
wait_for_tone() {
    for _ in $(seq 300); do "$probe" sine "$window" "$1" "$out/screenshot.png" >/dev/null && return 0; sleep 0.1; done
    echo "no tone of $1 periods on the chart; see $out/screenshot.png"
    return 1
}
# Whether the program has a recording stream open on the sound server.
recording() { [[ "$(pactl list source-outputs)" == *"application.process.id = \"$program_pid\""* ]]; }
# Closes the window; the process must end within $1 tenths of a second, with status 0.
close_and_expect_clean_end() {
    local closed
    closed=$(now_ms)
    "$probe" close "$window"
    for _ in $(seq "$1"); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$program_pid" 2>/dev/null; then echo "the program did not end within $(($1 / 10)) s of the close"; return 1; fi
    echo "ended $(($(now_ms) - closed)) ms after the close"
    local status=0
    wait "$program_pid" || status=$?
    echo "exit status $status"
    [ "$status" -eq 0 ]
}

closing_while_stalled() {
    launch_on_xvfb "$program" "$out/program.log"
    wheel_on_view 4 3
    start_stop
    wait_for_tone 5
    kill -STOP "$PRIVATE_PULSEAUDIO_PID"
    trap 'kill -CONT "$PRIVATE_PULSEAUDIO_PID"; stop_launched' EXIT
    close_and_expect_clean_end 300
}

# Waits up to 30 s for the program to have no recording stream open.
wait_without_recording() {
    for _ in $(seq 300); do recording || return 0; sleep 0.1; done
    echo "still recording 30 s after the last click, a Stop"
    return 1
}

fast_clicks() {
    launch_on_xvfb "$program" "$out/program.log"
    wheel_on_view 4 3
    xdotool click --repeat 300 --delay 5 1
    "$probe" settle "$window"
    # Every click handled. The capture thread finishes what it was carrying out, then takes the last request;
    # requests carried out one by one would open a stream at every other click.
    stdbuf -oL pactl subscribe >"$out/server-events.log" &
    launched_pids+=($!)
    wait_without_recording
    for _ in $(seq 20); do  # and for two seconds more
        sleep 0.1
        if recording; then wait_without_recording; fi
    done
    local opened
    opened=$(grep -c "'new' on source-output" "$out/server-events.log" || true)
    echo "recording streams opened after the last click was handled: $opened"
    [ "$opened" -le 1 ] || { echo "the requests were carried out one by one"; return 1; }
    wheel_on_view 5 1  # 20 ms: a trace drawn before is of 5 periods
    start_stop
    local last_click
    last_click=$(now_ms)
    wait_for_tone 10
    echo "the trace followed the last click after $(($(now_ms) - last_click)) ms"
}

one_cycle() {
    launch_on_xvfb "$program" "$out/program.log"
    wheel_on_view 4 3
    start_stop
    wait_for_tone 5
    start_stop
    close_and_expect_clean_end 300
    if grep -q "Sanitizer" "$out/program.log"; then cat "$out/program.log"; return 1; fi
}

case "$case_name" in
    closing-while-stalled) closing_while_stalled ;;
    fast-clicks) fast_clicks ;;
    one-cycle) one_cycle ;;
    *) echo "unknown case $case_name"; exit 2 ;;
esac
