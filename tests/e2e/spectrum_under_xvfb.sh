#!/usr/bin/env bash
# The spectrum window as a user meets it: on a virtual display, with the generator's square wave running,
# Ctrl+F in the main window opens the "Spectrum" window, which draws the spectrum, and closes it again; closing
# the main window with the spectrum open ends the program with status 0. With ImageMagick's `import` installed
# it also saves a screenshot of the spectrum (the README's docs/spectrum-square.png comes from here).
#   spectrum_under_xvfb.sh <oscilloscope> <x11_probe> <folder for the log and screenshot>
set -euo pipefail
program=$1 probe=$2 out=$3
mkdir -p "$out"
unset PULSE_SERVER
source "$(dirname "$0")/launch_on_xvfb.sh"
launch_on_xvfb "$program" "$out/program.log"

spectrum_window() { xdotool search --onlyvisible --name "^Spectrum$" 2>/dev/null | head -n 1 || true; }
wait_for_spectrum() {  # shown|hidden, up to 30 s
    for _ in $(seq 300); do
        local found
        found=$(spectrum_window)
        if [ "$1" = shown ] && [ -n "$found" ]; then return 0; fi
        if [ "$1" = hidden ] && [ -z "$found" ]; then return 0; fi
        sleep 0.1
    done
    echo "the spectrum window was not $1 within 30 s"
    return 1
}

[ -z "$(spectrum_window)" ] || { echo "the spectrum window is open at the start"; exit 1; }
pointer_at 128 66 && xdotool click 5 click 5  # Source: two steps down, "Square Wave - 250Hz"
pointer_at 61 28 && xdotool click 1           # Start

xdotool key --window "$window" ctrl+f
wait_for_spectrum shown
echo "Ctrl+F opened the spectrum window"
for _ in $(seq 300); do  # up to 30 s for its first update
    "$probe" spectrum "$(spectrum_window)" "$out/spectrum-probe.png" >/dev/null && drawn=ok && break
    sleep 0.1
done
[ "${drawn:-}" = ok ] || { echo "no spectrum drawn within 30 s; see $out/spectrum-probe.png"; exit 1; }
echo "it shows the spectrum"
if command -v import >/dev/null; then
    import -window "$(spectrum_window)" "$out/spectrum.png"
    echo "screenshot: $out/spectrum.png"
fi
xdotool key --window "$window" ctrl+f
wait_for_spectrum hidden
echo "Ctrl+F closed it"
xdotool key --window "$window" ctrl+f
wait_for_spectrum shown

"$probe" close "$window"
for _ in $(seq 200); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$program_pid" 2>/dev/null; then echo "the program did not end within 20 s of the close"; exit 1; fi
wait "$program_pid" && status=0 || status=$?
echo "closed with the spectrum open: exit status $status"
[ "$status" -eq 0 ]
