#!/usr/bin/env bash
# Installs, with apt-get, whatever the build, the program and its tests need that this Debian 12 machine lacks.
set -euo pipefail

packages=(
    build-essential cmake pkg-config ccache clang-format
    qt6-base-dev qt6-charts-dev qt6-svg-dev libqt6opengl6-dev qt6-qpa-plugins
    libpulse-dev libsndfile1-dev
    libfftw3-dev libkissfft-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    g++-mingw-w64-x86-64-posix  # the check that the platform layer compiles beside Windows' own headers
    python3             # the check of the #include lines (tests/structure)
    pulseaudio pulseaudio-utils sox
    ladspa-sdk          # the known filter between output and input of the frequency response's audio test
    xvfb xdotool libx11-dev
    libxcb1-dev         # the window manager's close request, read from X11's events (platform/CloseRequests)
    librsvg2-bin desktop-file-utils appstream man-db dpkg-dev lintian
    xoscope             # the peer the display is measured against (benchmarks/display_figures.sh)
    fonts-liberation2   # the font that every text of the window was measured with (MainFormImpl)
    at-spi2-core python3-pyatspi dbus-x11  # a screen reader's view of the window (tests/e2e/screen_reader_*)
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
