#!/usr/bin/env bash
# Runs a command against a private PulseAudio server of its own: a null sink as the default, whose monitor is
# the default source, and a 500 Hz tone at half scale playing into it; and a stereo null sink at 48,000 Hz,
# "Stereo test tones", with a 1 kHz tone at half scale on its left channel and a 3 kHz one on its right. The command finds the server's process
# id in PRIVATE_PULSEAUDIO_PID (to stop and resume it, say) and, in PRIVATE_PULSEAUDIO_RESTART, a command that
# starts the server and its tone again after it has gone away (killed by the test). The server lives in a
# temporary folder and is stopped, with its helpers, by their own process ids when the command ends.
#
# Called as `with_private_pulseaudio.sh --start-in DIR`, it only starts the server and its tone in DIR, which
# holds the configuration, and prints the server's process id.
set -euo pipefail

# Starts the server and the players in $1, adding their process ids to $1/pids; prints the server's id once
# it answers.
start_sound_in() {
    local dir=$1
    export HOME="$dir" XDG_RUNTIME_DIR="$dir/runtime" PULSE_SERVER="unix:$dir/native"
    pulseaudio -n -F "$dir/server.pa" --daemonize=no --system=no --exit-idle-time=-1 --use-pid-file=no \
        --realtime=no --high-priority=no --log-target=file:"$dir/server.log" </dev/null >/dev/null 2>&1 &
    local server=$!
    echo "$server" >>"$dir/pids"
    for _ in $(seq 200); do  # up to 20 s for the server to answer
        pactl info >/dev/null 2>&1 && break
        sleep 0.1
    done
    pactl info >/dev/null 2>&1 || { echo "the private PulseAudio server did not start" >&2; cat "$dir/server.log" >&2; return 1; }

    # The tone, for as long as the command may run.
    sox -q -n -r 48000 -c 1 -b 16 -e signed-integer -t raw - synth 600 sine 500 vol 0.5 </dev/null 2>/dev/null |
        pacat --rate=48000 --channels=1 --format=s16le --latency-msec=20 >/dev/null 2>&1 &
    echo "$!" >>"$dir/pids"
    sox -q -n -r 48000 -c 2 -b 16 -e signed-integer -t raw - synth 600 sine 1000 sine 3000 vol 0.5 </dev/null 2>/dev/null |
        pacat --device=scope_stereo --rate=48000 --channels=2 --format=s16le --latency-msec=20 >/dev/null 2>&1 &
    echo "$!" >>"$dir/pids"
    # One low-latency reader on each monitor from the start: an idle null sink can hand a new recorder its
    # first buffer seconds late.
    for monitor in scope_test.monitor scope_stereo.monitor; do
        parec --latency-msec=10 -d "$monitor" </dev/null >/dev/null 2>&1 &
        echo "$!" >>"$dir/pids"
    done
    echo "$server"
}

if [ "${1:-}" = "--start-in" ]; then
    start_sound_in "$2"
    exit
fi

dir=$(mktemp -d)
mkdir -m 700 "$dir/runtime"
cat > "$dir/server.pa" <<PA
load-module module-native-protocol-unix socket=$dir/native auth-anonymous=1 auth-cookie-enabled=0
load-module module-null-sink sink_name=scope_test rate=48000 channels=1 channel_map=mono
load-module module-null-sink sink_name=scope_stereo rate=48000 channels=2 channel_map=front-left,front-right sink_properties=device.description="Stereo\\ test\\ tones"
set-default-sink scope_test
set-default-source scope_test.monitor
PA
touch "$dir/pids"

cleanup() {
    # A test may have left the server stopped (SIGSTOP): a stopped process acts on no other signal.
    while read -r pid; do
        kill -CONT "$pid" 2>/dev/null || true
        kill "$pid" 2>/dev/null || true
    done <"$dir/pids"
    # They are not all this shell's children (a restart starts them elsewhere): up to 5 s for them to end.
    for _ in $(seq 100); do
        local alive=0
        while read -r pid; do kill -0 "$pid" 2>/dev/null && alive=1; done <"$dir/pids"
        [ "$alive" = 0 ] && break
        sleep 0.05
    done
    rm -rf "$dir"
}
trap cleanup EXIT

PRIVATE_PULSEAUDIO_PID=$(start_sound_in "$dir")
export HOME="$dir" XDG_RUNTIME_DIR="$dir/runtime" PULSE_SERVER="unix:$dir/native" PRIVATE_PULSEAUDIO_PID
export PRIVATE_PULSEAUDIO_RESTART="$0 --start-in $dir"

"$@"
