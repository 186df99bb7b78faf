#!/usr/bin/env bash
# The display goes away under a message box that a worker waits for: with no sound device, Start on "Audio
# Input" makes the capture thread hand the "Exceção" box to the GUI thread and wait until it is closed; then
# the X server is killed. Qt ends the process with exit() when its connection to the display breaks, and
# exit() must end promptly although the capture thread still waits: within 20 s, by Qt's way out (its
# message in the log, a plain exit status, no signal).
#   display_lost_under_xvfb.sh <oscilloscope> <folder for the log>
# Run with no sound server to connect to (PULSE_RUNTIME_PATH naming a folder that does not exist).
set -euo pipefail
program=$1 out=$2
mkdir -p "$out"
unset PULSE_SERVER
source "$(dirname "$0")/launch_on_xvfb.sh"
launch_on_xvfb "$program" "$out/program.log"

now_ms() { echo $(($(date +%s%N) / 1000000)); }

pointer_at 61 28 && xdotool click 1  # Start, on "Audio Input"
box=""
for _ in $(seq 300); do  # up to 30 s for the failed open's box
    box=$(xdotool search --onlyvisible --name "^Exceção$" 2>/dev/null | head -n 1) || true
    [ -n "$box" ] && break
    sleep 0.1
done
[ -n "$box" ] || { echo "no \"Exceção\" box within 30 s"; cat "$out/program.log"; exit 1; }

killed=$(now_ms)
kill -KILL "$xvfb_pid"
for _ in $(seq 200); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$program_pid" 2>/dev/null; then
    echo "the program did not end within 20 s of the X server's death"
    cat "$out/program.log"
    exit 1
fi
echo "ended $(($(now_ms) - killed)) ms after the X server's death"
status=0
wait "$program_pid" || status=$?
echo "exit status $status"
cat "$out/program.log"
grep -q "X11 connection broke" "$out/program.log" || { echo "the log does not tell the broken connection"; exit 1; }
# 128 and above: a signal ended it (a crash in exit(), or a kill), not Qt's exit().
if [ "$status" -eq 0 ] || [ "$status" -ge 128 ]; then echo "not the exit status of Qt's way out"; exit 1; fi
