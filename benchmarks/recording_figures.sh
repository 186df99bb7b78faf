#!/usr/bin/env bash
# Figures of the program recording from a private PulseAudio server (run it under
# tests/audio/with_private_pulseaudio.sh), each from a fresh launch on a virtual display:
#   - what the program prints on standard error when recording starts;
#   - resident memory idle, after 10 s of recording, after 1 and after 150 Start/Stop cycles;
#   - how long after 300 fast clicks on Start/Stop and one more (a Start) the trace shows the tone;
#   - how long the process takes to end after its window is closed while the sound server is stopped.
#   benchmarks/recording_figures.sh <oscilloscope> <x11_probe> [cycles]
set -euo pipefail
program=$1 probe=$2 cycles=${3:-150}
: "${PRIVATE_PULSEAUDIO_PID:?run under tests/audio/with_private_pulseaudio.sh}"
out=$(mktemp -d)
source "$(dirname "$0")/../tests/e2e/launch_on_xvfb.sh"

rss() { awk '/VmRSS/ {printf "%.1f MiB", $2 / 1024}' "/proc/$program_pid/status"; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }
start_stop() { xdotool click 1; }  # the pointer rests on Start/Stop (a --sync move onto the same spot hangs)
ten_ms_view() {  # Horiz. View "  10 ms", then the pointer on Start/Stop
    pointer_at 360 66 && xdotool click 4 click 4 click 4 && pointer_at 61 28
}
wait_for_tone() {  # the 500 Hz tone across the chart: 5 periods in 10 ms, 10 in 20 ms
    for _ in $(seq 600); do "$probe" sine "$window" "$1" "$out/shot.png" >/dev/null && return 0; sleep 0.05; done
    return 1
}
end_program() {
    "$probe" close "$window"
    for _ in $(seq 300); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
    stop_launched
    launched_pids=()
}

echo "== standard error and memory"
launch_on_xvfb "$program" "$out/stderr.log"
pointer_at 61 28
sleep 3
echo "idle: $(rss)"
: >"$out/stderr.log"
start_stop
sleep 10
echo "after 10 s of recording: $(rss)"
echo "standard error on Start: $(wc -c <"$out/stderr.log") bytes, $(wc -l <"$out/stderr.log") lines"
sed 's/^/    | /' "$out/stderr.log" | head -n 20
start_stop
sleep 1
echo "after 1 Start/Stop cycle: $(rss)"
for _ in $(seq 2 "$cycles"); do start_stop; sleep 0.4; start_stop; sleep 0.4; done
sleep 2
echo "after $cycles Start/Stop cycles: $(rss)"
end_program

echo "== 300 fast clicks, then Start"
launch_on_xvfb "$program" /dev/null
ten_ms_view
xdotool click --repeat 300 --delay 5 1  # the last one a Stop
pointer_at 360 66 && xdotool click 5 && pointer_at 61 28  # 20 ms: 10 periods, unlike a trace drawn before
start_stop
last_click=$(now_ms)
if wait_for_tone 10; then echo "trace of the tone $(($(now_ms) - last_click)) ms after the last click"
else echo "no trace within 30 s of the last click"; fi
end_program

echo "== closing while the sound server is stopped"
launch_on_xvfb "$program" "$out/stall.log"
ten_ms_view
start_stop
wait_for_tone 5 || echo "(no trace before the stall)"
kill -STOP "$PRIVATE_PULSEAUDIO_PID"
sleep 0.5
closed=$(now_ms)
"$probe" close "$window"
for _ in $(seq 400); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.05; done
if kill -0 "$program_pid" 2>/dev/null; then
    echo "still running 20 s after the close; resuming the server"
    kill -CONT "$PRIVATE_PULSEAUDIO_PID"
    for _ in $(seq 600); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.05; done
fi
ended=$(now_ms)
wait "$program_pid" && status=0 || status=$?
kill -CONT "$PRIVATE_PULSEAUDIO_PID"
echo "process ended $((ended - closed)) ms after the close, exit status $status"
rm -rf "$out"
