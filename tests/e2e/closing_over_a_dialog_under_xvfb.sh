#!/usr/bin/env bash
# Closing the main window, as the window manager's close button does, while a dialog is open over it: the
# dialog goes and the program ends with status 0 within 20 s. With a modal dialog open, Qt on its own drops
# the request.
#   calibrate: the Calibrate dialog (Ctrl+U).
#   save-bmp: the save dialog of Save BMP..., its event loop running.
#   capture-failure: the box of a failed Start on "Audio Input" (there is no sound server), which the capture
#       thread waits on.
#   closing_over_a_dialog_under_xvfb.sh <case> <oscilloscope> <x11_probe> <folder for the log>
set -euo pipefail
case_name=$1 program=$2 probe=$3 out=$4
mkdir -p "$out"
unset PULSE_SERVER
source "$(dirname "$0")/launch_on_xvfb.sh"
launch_on_xvfb "$program" "$out/program.log"

case $case_name in
calibrate)
    title="^Calibrate$"
    pointer_at 400 40 && xdotool click 1  # the panel: the window takes the keyboard
    xdotool key --window "$window" ctrl+u ;;
save-bmp)
    title="^Salvar imagem como"
    pointer_at 157 28 && xdotool click 1 ;;
capture-failure)
    title="^Exceção$"
    pointer_at 61 28 && xdotool click 1 ;;
*) echo "no case $case_name"; exit 2 ;;
esac

dialog_window() { xdotool search --onlyvisible --name "$title" 2>/dev/null | head -n 1 || true; }
for _ in $(seq 300); do [ -n "$(dialog_window)" ] && break; sleep 0.1; done
[ -n "$(dialog_window)" ] || { echo "no window titled $title within 30 s"; exit 1; }
echo "the dialog is open"

closed_at=$(date +%s%N)
"$probe" close "$window"
for _ in $(seq 200); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.05; done
if kill -0 "$program_pid" 2>/dev/null; then echo "the program did not end within 10 s of the close"; exit 1; fi
wait "$program_pid" && status=0 || status=$?
echo "close to end: $(( ($(date +%s%N) - closed_at) / 1000000 )) ms, exit status $status"
[ "$status" -eq 0 ]
