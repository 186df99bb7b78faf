#!/usr/bin/env bash
# The whole program's --generate through the real audio stack, under the private PulseAudio server of
# with_private_pulseaudio.sh: a stereo null sink of its own at 48,000 Hz as the program's default output
# (PULSE_SINK: the server's default keeps its own tone, which a new default would take along), the program
# launched on a virtual display with `--generate sine:1000:-6`, and the checker (GeneratedToneCheck)
# recording the sink's monitor with parec, apart from the program, for 30 s of the tone.
#
# usage: generate_under_xvfb.sh PROGRAM CHECKER WORK_DIR
set -euo pipefail
program=$1 checker=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/launch_on_xvfb.sh"
mkdir -p "$work"

sink=generate_e2e
pactl load-module module-null-sink sink_name=$sink rate=48000 channels=2 \
    channel_map=front-left,front-right >/dev/null

# The launcher runs a program without arguments: this one carries the option.
cat >"$work/generate" <<LAUNCH
#!/bin/sh
PULSE_SINK=$sink exec "$program" --generate sine:1000:-6
LAUNCH
chmod +x "$work/generate"

"$checker" $sink.monitor >"$work/check.out" &
checker_pid=$!
launched_pids+=($checker_pid)
launch_on_xvfb "$work/generate" "$work/program.log"
echo "the window appeared in $launch_ms ms"
status=0
wait $checker_pid || status=$?
cat "$work/check.out"
kill -0 "$program_pid" 2>/dev/null || { echo "FAIL: the program ended while it played"; cat "$work/program.log"; status=1; }
exit $status
