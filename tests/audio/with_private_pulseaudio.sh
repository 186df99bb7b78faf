#!/usr/bin/env bash
# Runs a command against a private PulseAudio server of its own: a null sink as the default, whose monitor is
# the default source, and a 500 Hz tone at half scale playing into it. The command finds the server's process
# id in PRIVATE_PULSEAUDIO_PID (to stop and resume it, say). The server lives in a temporary folder
# and is stopped, with its helpers, by their own process ids when the command ends.
set -euo pipefail

dir=$(mktemp -d)
mkdir -m 700 "$dir/runtime"
export HOME="$dir" XDG_RUNTIME_DIR="$dir/runtime"
socket="$dir/native"
cat > "$dir/server.pa" <<PA
load-module module-native-protocol-unix socket=$socket auth-anonymous=1 auth-cookie-enabled=0
load-module module-null-sink sink_name=scope_test rate=48000 channels=1 channel_map=mono
set-default-sink scope_test
set-default-source scope_test.monitor
PA

pids=()
cleanup() {
    # A test may have left the server stopped (SIGSTOP): a stopped process acts on no other signal.
    for pid in "${pids[@]}"; do kill -CONT "$pid" 2>/dev/null || true; kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$dir"
}
trap cleanup EXIT

pulseaudio -n -F "$dir/server.pa" --daemonize=no --system=no --exit-idle-time=-1 --use-pid-file=no \
    --realtime=no --high-priority=no --log-target=file:"$dir/server.log" 2>/dev/null &
pids+=($!)
export PULSE_SERVER="unix:$socket" PRIVATE_PULSEAUDIO_PID=$!

for _ in $(seq 200); do  # up to 20 s for the server to answer
    pactl info >/dev/null 2>&1 && break
    sleep 0.1
done
pactl info >/dev/null || { echo "the private PulseAudio server did not start"; cat "$dir/server.log"; exit 1; }

# The tone, for as long as the command may run.
sox -q -n -r 48000 -c 1 -b 16 -e signed-integer -t raw - synth 600 sine 500 vol 0.5 |
    pacat --rate=48000 --channels=1 --format=s16le --latency-msec=20 &
pids+=($!)
# One low-latency reader on the monitor from the start: an idle null sink can hand a new recorder its first
# buffer seconds late.
parec --latency-msec=10 -d scope_test.monitor >/dev/null &
pids+=($!)

"$@"
