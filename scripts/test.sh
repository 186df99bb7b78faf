#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole test suite three times, each a workflow of
# CMakePresets.json: ThreadSanitizer and AddressSanitizer+UBSan builds of the unit and GUI tests (the latter
# also checks the whole program for leaks through a recording cycle, with the suppressions of
# tests/lsan-suppressions.txt), then a plain build with every test (including the end-to-end ones, which start
# their own sound server and display) and the benchmarks compiled. Build folders: build/thread,
# build/address, build/plain.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"

for preset in thread address plain; do
    echo "=== $preset build"
    cmake --workflow --preset "$preset"
done
