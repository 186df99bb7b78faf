#!/usr/bin/env bash
# The command line against a sound server stopped in its tracks (SIGSTOP), run under
# tests/audio/with_private_pulseaudio.sh: --list-devices and --device give up within a bound, say on standard
# error that the sound system did not answer, and end with status 1; --version needs no sound system and is
# unaffected. Once the server goes on, the devices are listed again.
#   command_line_stalled.sh <oscilloscope>
set -euo pipefail
program=$1
: "${PRIVATE_PULSEAUDIO_PID:?run under tests/audio/with_private_pulseaudio.sh}"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
out=$(mktemp -d)
trap 'kill -CONT "$PRIVATE_PULSEAUDIO_PID" 2>/dev/null || true; rm -rf "$out"' EXIT

# Runs the program with the given arguments and checks its exit status. The program gives up on the sound
# server after 2 s; 60 s tells a program held by the stalled server from a slow machine.
run() {
    local expected=$1
    shift
    local status=0
    timeout 60 "$program" "$@" >"$out/stdout" 2>"$out/stderr" || status=$?
    if [ "$status" -eq 124 ]; then echo "oscilloscope $*: still running after 60 s"; exit 1; fi
    if [ "$status" -ne "$expected" ]; then
        echo "oscilloscope $*: exit status $status, expected $expected"
        cat "$out/stdout" "$out/stderr"
        exit 1
    fi
}
fail() { echo "$1"; echo "--- stdout"; cat "$out/stdout"; echo "--- stderr"; cat "$out/stderr"; exit 1; }

run 0 --list-devices
grep -qx "scope_test.monitor" "$out/stdout" || fail "the private sound server's device is not listed before the stall"

kill -STOP "$PRIVATE_PULSEAUDIO_PID"

run 1 --list-devices
[ ! -s "$out/stdout" ] || fail "--list-devices listed devices of a stalled server"
[ "$(cat "$out/stderr")" = \
    "oscilloscope: The capture devices could not be listed: the sound system did not answer within 2 s." ] ||
    fail "--list-devices does not say that the sound system did not answer"

run 1 --device scope_test.monitor
[ ! -s "$out/stdout" ] || fail "--device wrote on standard output"
[ "$(cat "$out/stderr")" = \
    "oscilloscope: The capture device \"scope_test.monitor\" could not be chosen: the sound system did not answer within 2 s." ] ||
    fail "--device does not say that the sound system did not answer"

run 0 --version
[ ! -s "$out/stderr" ] || fail "--version wrote on standard error"

kill -CONT "$PRIVATE_PULSEAUDIO_PID"
run 0 --list-devices
grep -qx "scope_test.monitor" "$out/stdout" || fail "the private sound server's device is not listed once it goes on"
echo "ok"
