#!/usr/bin/env bash
# The installed program runs by itself: its shared libraries all resolve, none of them from the build tree,
# and started from another folder on the offscreen platform it shows its window and keeps running until it is
# terminated, 2 s later.
#   installed_program_starts.sh <installed oscilloscope> <build folder>
set -euo pipefail
program=$1 build=$2

links=$(ldd "$program")
if grep -q "not found" <<<"$links"; then echo "unresolved libraries:"; grep "not found" <<<"$links"; exit 1; fi
if grep -qF "$(realpath "$build")" <<<"$links"; then
    echo "libraries from the build tree:"; echo "$links"; exit 1
fi
if readelf -d "$program" | grep -E "R(UN)?PATH" | grep -qF "$(realpath "$build")"; then
    echo "the installed program searches the build tree for libraries"; exit 1
fi

log=$(mktemp)
trap 'rm -f "$log"' EXIT
(cd / && QT_QPA_PLATFORM=offscreen exec "$program") 2>"$log" &
pid=$!
for _ in $(seq 20); do  # 2 s, looking every 0.1 s: an early end is reported at once
    if ! kill -0 "$pid" 2>/dev/null; then
        wait "$pid" && status=0 || status=$?
        echo "the program ended by itself with status $status:"; cat "$log"; exit 1
    fi
    sleep 0.1
done
kill -TERM "$pid"
wait "$pid" && status=0 || status=$?
# 128 + SIGTERM: the program was still running when it was terminated.
[ "$status" -eq 143 ] || { echo "exit status $status, not that of SIGTERM"; cat "$log"; exit 1; }
echo "the installed program ran for 2 s"
