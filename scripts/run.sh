#!/usr/bin/env bash
# Installs what is missing, builds the oscilloscope in the plain preset's folder and launches it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset plain >/dev/null
cmake --build --preset plain -j "$(nproc)" --target oscilloscope
exec build/plain/source/oscilloscope
