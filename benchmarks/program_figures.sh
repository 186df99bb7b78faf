#!/usr/bin/env bash
# Figures of the whole program on a virtual display: time from launch to the window being shown (five
# launches), and resident memory after 10 s of the generator's sine running.
#   benchmarks/program_figures.sh <oscilloscope>
set -euo pipefail
program=$1
unset PULSE_SERVER
source "$(dirname "$0")/../tests/e2e/launch_on_xvfb.sh"
for run in 1 2 3 4 5; do
    launch_on_xvfb "$program" /dev/null
    echo "launch $run: window shown after $launch_ms ms"
    if [ "$run" -eq 5 ]; then
        echo "at start: $(grep VmRSS /proc/$program_pid/status)"
        pointer_at 128 66 && xdotool click 5   # "Sine Wave - 250Hz"
        pointer_at 61 28 && xdotool click 1    # Start
        sleep 10
        echo "after 10 s of the generator: $(grep VmRSS /proc/$program_pid/status)"
    fi
    stop_launched
    launched_pids=()
done
