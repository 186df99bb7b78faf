#!/usr/bin/env bash
# The program as a screen reader meets it, through AT-SPI on a virtual display: every control of the window
# named by its label ("Source", "Horiz. View", "Vert. View", "Trigger", "Nível do Trigger" with its value),
# the chart named and described by its trace and readouts, and, once the instrument panel is opened with
# Ctrl+D, its groups, its controls by their labels and its status line. Debian's own python3 reads the
# tree, the one python3-pyatspi installs for.
#   screen_reader_under_xvfb.sh <program> <x11_probe> <work folder>
set -euo pipefail
program=$1 probe=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work"
source "$here/launch_on_xvfb.sh"

# A session bus of its own, and the accessibility bus on it; the program speaks AT-SPI with no desktop.
eval "$(dbus-launch --sh-syntax)"
launched_pids+=("$DBUS_SESSION_BUS_PID")
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
launched_pids+=($!)
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 NO_AT_BRIDGE=0
launch_on_xvfb "$program" "$work/stderr.txt"

failures=0
expect() {  # <what> <view file> <extended regular expression over its lines>
    if grep -Eq -- "$3" "$2"; then
        echo "ok: $1"
    else
        echo "FAILED: $1 (no line matching '$3' in $2)"
        failures=$((failures + 1))
    fi
}
view() { /usr/bin/python3 "$here/screen_reader_view.py" "$program_pid" 20 >"$1"; }

view "$work/window.txt"
expect "the source's list by its label, its entry after it" "$work/window.txt" $'\tcombo box\tSource\tAudio Input\t'
expect "the time span's list by its label" "$work/window.txt" $'\tcombo box\tHoriz\\. View\t'
expect "the vertical range's list by its label" "$work/window.txt" $'\tcombo box\tVert\\. View\t'
expect "the trigger's list by its label" "$work/window.txt" $'\tcombo box\tTrigger\t'
expect "the level's slider by its label, with its value" "$work/window.txt" $'\tslider\tNível do Trigger\t.*\t0$'
expect "Start" "$work/window.txt" $'\tpush button\tStart\t'
expect "the chart, named and described" "$work/window.txt" $'\tchart\tChart\tChannel 1, no trace yet\t'

# The generator's 250 Hz sine, started with the mouse as in the other tests: the chart's description names
# its frequency and peak-to-peak.
pointer_at 128 66 && xdotool click 5  # Source: one step down, "Sine Wave - 250Hz"
pointer_at 61 28 && xdotool click 1   # Start
sleep 1
view "$work/running.txt"
expect "the chart's description, with the trace's readouts" "$work/running.txt" \
    $'\tchart\tChart\tChannel 1, 250\\.[0-9]+ Hz, [0-9]+ peak-to-peak\t'
expect "Stop" "$work/running.txt" $'\tpush button\tStop\t'

xdotool key --window "$window" ctrl+d  # the instrument panel
sleep 1
view "$work/panel.txt"
for group in Acquire Horizontal Vertical Trigger Measure Analyse; do
    expect "the panel's group $group" "$work/panel.txt" $'\t'"$group"$'\t'
done
for list in "Input format" "Time base" "Channel 1 coupling" "Hold-off" "Hysteresis" "Trigger position" "FFT size"; do
    expect "the panel's list $list by its label" "$work/panel.txt" $'\tcombo box\t'"$list"$'\t'
done
expect "the panel's level by its label" "$work/panel.txt" $'\tspin button\tNível do Trigger\t'
expect "a channel's scale by its label" "$work/panel.txt" $'\tspin button\tChannel 1 scale\t'
expect "Autoset" "$work/panel.txt" $'\tpush button\tAutoset\t'
expect "the panel's switches by their texts" "$work/panel.txt" $'\tcheck box\tMeasurements\t'
expect "the status line" "$work/panel.txt" $'\tStatus\t.*(Auto|Trig\'d)'

"$probe" close "$window" >/dev/null || true
echo "$failures failures"
[ "$failures" -eq 0 ]
