#!/usr/bin/env bash
# The program's command line as a user meets it in a terminal with no display at all: --version, --help, a
# wrong option, an unknown device, a wrong --generate, a wrong span and a wrong setup (status 2, a message
# on standard error), and
# --list-devices, which prints the devices alone. Under with_private_pulseaudio.sh the list holds the private
# sound server's sources, and nothing comes on standard error; without it (no sound server to connect to) the
# list is empty, standard error says that no capture device was found, and the status is 0.
#   command_line.sh <oscilloscope> <expected version>
set -euo pipefail
program=$1 version=$2
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Runs the program with the given arguments and checks its exit status.
run() {
    local expected=$1
    shift
    local status=0
    "$program" "$@" >"$out/stdout" 2>"$out/stderr" || status=$?
    if [ "$status" -ne "$expected" ]; then
        echo "oscilloscope $*: exit status $status, expected $expected"
        cat "$out/stdout" "$out/stderr"
        exit 1
    fi
}
fail() { echo "$1"; echo "--- stdout"; cat "$out/stdout"; echo "--- stderr"; cat "$out/stderr"; exit 1; }

run 0 --version
[ "$(cat "$out/stdout")" = "oscilloscope $version" ] || fail "--version"
[ ! -s "$out/stderr" ] || fail "--version wrote on standard error"

run 0 --help
grep -q -- "--list-devices" "$out/stdout" && grep -q -- "--device <name>" "$out/stdout" || fail "--help"

run 2 --no-such-option
grep -q "Unknown option 'no-such-option'" "$out/stderr" || fail "a wrong option"
[ ! -s "$out/stdout" ] || fail "a wrong option wrote on standard output"

run 2 --device "No Such Device"
grep -q 'there is no capture device named "No Such Device"' "$out/stderr" || fail "an unknown device"

# --generate with a wrong value: status 2, the part that is wrong named, before anything opens.
run 2 --generate sine:abc:-6
grep -q "oscilloscope: --generate sine:abc:-6: the frequency 'abc' is not a number of Hz" "$out/stderr" ||
    fail "a wrong --generate"
run 2 --generate sine:1000:0
grep -q "the level '0' is not a number of dBFS from -120 to -6 (the output's level limit)" "$out/stderr" ||
    fail "a --generate above the level limit"
grep -q -- "--generate <wave>" <("$program" --help) || fail "--help leaves out --generate"
# A span that is no step of the time base, and one too short for the default format.
run 2 --span 3
grep -q -- "--span takes one of 0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000 ms, not '3'" \
    "$out/stderr" || fail "a span that is no step"
run 2 --span 0.2
grep -q -- "--span 0.2 holds fewer than 8 samples at 20000 Hz: the shortest span there is 0.5 ms" "$out/stderr" ||
    fail "a span too short for the format"
run 0 --span 0.2 --rate 48000 --version

# A setup that cannot be opened, and one with a wrong entry: status 2, the entry named.
run 2 --setup "$out/no-such-setup.json"
grep -q "no-such-setup.json: there is no such file" "$out/stderr" || fail "a missing setup"
printf '{"version": 1, "timeSpanMs": 20, "trigger": {"level": 300}}\n' >"$out/setup.json"
run 2 --setup "$out/setup.json"
grep -q "setup.json: trigger.level: takes a whole number from -128 to 127, not 300" "$out/stderr" ||
    fail "a wrong entry of a setup"
# One the window refuses as it opens (X-Y mode with one channel), on Qt's offscreen platform: named after the
# file too.
printf '{"version": 1, "display": {"xy": true}}\n' >"$out/xy.json"
run 2 -platform offscreen --setup "$out/xy.json"
grep -q "xy.json: display.xy: \"X-Y mode\" cannot be switched now" "$out/stderr" ||
    fail "a setup's entry that the window refuses at start"

run 0 --list-devices
echo "capture devices:"
sed 's/^/  /' "$out/stdout"
if [ -n "${PULSE_SERVER:-}" ]; then
    [ ! -s "$out/stderr" ] || fail "--list-devices made noise on standard error"
    # The private server's default source, the monitor of its null sink, and its stereo one.
    grep -qx "scope_stereo.monitor" "$out/stdout" || fail "the private sound server's stereo source is not listed"
    [ "$(head -n 1 "$out/stdout")" = "scope_test.monitor" ] || fail "the system's default is not first"
    run 0 --device scope_stereo.monitor --version  # a listed device is taken
else
    [ ! -s "$out/stdout" ] || fail "devices listed where there are none"
    [ "$(cat "$out/stderr")" = "oscilloscope: No capture device was found." ] ||
        fail "--list-devices does not say that it found no capture device"
fi
echo "ok"
