# Sourced by scripts that meet the program on a virtual display: starts Xvfb, launches the program on it and
# waits for its window. Sets DISPLAY, xvfb_pid, program_pid, window, X and Y (the client area's origin on the
# screen) and launch_ms; kills what it started when the sourcing script exits.
#   launch_on_xvfb <program> <log file>

launched_pids=()
stop_launched() {
    for pid in "${launched_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
}
trap stop_launched EXIT

launch_on_xvfb() {
    exec 5< <(Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp -noreset 2>/dev/null)
    xvfb_pid=$!
    launched_pids+=($xvfb_pid)
    local display
    read -r -t 30 display <&5 || { echo "Xvfb did not start"; return 1; }
    export DISPLAY=":$display" QT_QPA_PLATFORM=xcb
    # The display named is not always taking clients yet on a busy machine; a program that cannot connect
    # aborts at once ("Could not load the Qt platform plugin").
    local until=$(( $(date +%s) + 30 ))
    until xdotool getdisplaygeometry >/dev/null 2>&1; do
        [ "$(date +%s)" -lt "$until" ] || { echo "the virtual display took no client within 30 s"; return 1; }
        sleep 0.05
    done
    local started
    started=$(date +%s%N)
    "$1" 2>"$2" &
    program_pid=$!
    launched_pids+=($program_pid)
    window=""
    until=$(( $(date +%s) + 30 ))
    while [ "$(date +%s)" -lt "$until" ]; do  # every 10 ms, so that launch_ms is a real figure
        window=$(xdotool search --onlyvisible --name "Trabalho Prático I" 2>/dev/null | head -n 1) || true
        [ -n "$window" ] && break
        kill -0 "$program_pid" 2>/dev/null || { echo "the program ended before its window appeared:"; cat "$2"; return 1; }
        sleep 0.01
    done
    launch_ms=$(( ($(date +%s%N) - started) / 1000000 ))
    [ -n "$window" ] || { echo "the window did not appear within 30 s"; return 1; }
    eval "$(xdotool getwindowgeometry --shell "$window")"
}

# Moves the pointer to a point of the client area.
pointer_at() { xdotool mousemove --sync $((X + $1)) $((Y + $2)); }
