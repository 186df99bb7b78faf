#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole test suite three times: a plain build with every
# test (including the end-to-end ones, which start their own sound server and display), and ThreadSanitizer
# and AddressSanitizer+UBSan builds of the unit and GUI tests (the latter also checks the whole program for
# leaks through a recording cycle, with the suppressions of tests/lsan-suppressions.txt).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

jobs=$(nproc)
run_build() {  # name, sanitizer, ctest label filter
    local dir="build-test-$1"
    echo "=== $1 build"
    cmake -S . -B "$dir" -DSANITIZE="$2" >/dev/null
    cmake --build "$dir" -j "$jobs"
    (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 600 ${3:+-L "$3"})
}

# Qt is not built with ThreadSanitizer: its own threads (the save dialog's file-system watcher) synchronise with
# Qt's locks, which TSan cannot see. ignore_noninstrumented_modules leaves unjudged only the memory accesses that
# Qt's libraries make themselves; every access made by this project's code is still checked.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ignore_noninstrumented_modules=1"
export ASAN_OPTIONS="detect_leaks=1 abort_on_error=1"
# Suppressions for leaks inside system libraries only; the file says which and why.
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan-suppressions.txt"
export UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1"

run_build thread thread unit
run_build address address "unit|leak-check"  # leak-check: the whole program through a recording cycle
run_build plain "" ""
