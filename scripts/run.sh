#!/usr/bin/env bash
# Installs what is missing, builds the oscilloscope and launches it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DBUILD_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)" --target oscilloscope
exec build/source/oscilloscope
