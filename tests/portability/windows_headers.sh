#!/usr/bin/env bash
# Whether the platform core, the device contract and the libraries without Qt would compile for Windows beside
# the system's own headers: every header and source of theirs is compiled by mingw-w64 (syntax only) after
# <windows.h> and <mmsystem.h>, which define a great many names as macros (WIM_DATA, WHDR_DONE,
# WAVE_FORMAT_PCM...); and none of their names may be one of those macros, since a function-like one
# (PostThreadMessage, which becomes PostThreadMessageA) compiles unseen into another name.
#
# Left out, by nature of their own: FilesPosix.cpp, the POSIX implementation of Files.h (a Windows build
# implements those declarations on its own calls), and the PulseAudio back end (platform/pulseaudio). FFTW's
# and libsndfile's headers, which they ship alike for Windows, are taken from this system, behind mingw-w64's
# own headers.
#
# Usage: windows_headers.sh <mingw-w64 g++> <source folder> <work folder> <folder of fftw3.h>
#                           [<folder of sndfile.h>, the same by default]
set -euo pipefail
shopt -s nullglob
compiler=$1 source=$2 work=$3 fftw=$4 sndfile=${5:-$4}

if ! command -v "$compiler" >/dev/null; then
    echo "No $compiler: scripts/setup.sh installs it (g++-mingw-w64-x86-64-posix)" >&2
    exit 1
fi

folders=(platform/core/platform platform/audio/platform/audio source/common source/settings source/acquisition source/session
         source/analysis source/generator source/view)
left_out=(platform/core/platform/FilesPosix.cpp)
includes=(-I"$source"/platform/core -I"$source"/platform/audio -I"$source"/source/common -I"$source"/source/settings
          -I"$source"/source/acquisition -I"$source"/source/session -I"$source"/source/analysis
          -I"$source"/source/generator -I"$source"/source/view)

rm -rf "$work" && mkdir -p "$work"/units "$work"/fftw
cp "$fftw"/fftw3.h "$sndfile"/sndfile.h "$work"/fftw/
files=()
for folder in "${folders[@]}"; do
    for file in "$source/$folder"/*.h "$source/$folder"/*.cpp; do
        [[ " ${left_out[*]} " == *" ${file#"$source"/} "* ]] || files+=("$file")
    done
done

# One unit per file: the Windows headers first, then the file.
for file in "${files[@]}"; do
    unit="$work/units/$(echo "${file#"$source"/}" | tr / _).cpp"
    printf '#include <windows.h>\n#include <mmsystem.h>\n#include "%s"\n' "$file" >"$unit"
done
export compiler
failed=0
printf '%s\0' "$work"/units/*.cpp | xargs -0 -P "$(nproc)" -I{} sh -c \
    '"$compiler" -std=c++20 -fsyntax-only -Wall -Wextra -Werror "$@" {} 2>{}.errors || echo {}' sh \
    "${includes[@]}" -idirafter "$work"/fftw >"$work"/failed.txt
while read -r unit; do
    failed=$((failed + 1))
    echo "=== $(basename "$unit" .cpp) does not compile after <windows.h>:"
    head -n 30 "$unit.errors"
done <"$work"/failed.txt

# The names of the files (comments and string literals left out) against the macros that <windows.h> and
# <mmsystem.h> add to those of the standard library.
macros() { printf '%s\n' "$@" | "$compiler" -std=c++20 -x c++ -dM -E - | awk '{ sub(/\(.*/, "", $2); print $2 }' | sort -u; }
macros '#include <bits/stdc++.h>' >"$work"/standard-macros.txt
macros '#include <windows.h>' '#include <mmsystem.h>' | comm -23 - "$work"/standard-macros.txt >"$work"/windows-macros.txt
for file in "${files[@]}"; do
    "$compiler" -std=c++20 -fpreprocessed -dD -E -w -x c++ "$file" | grep -v '^#' | sed -E 's/"([^"\\]|\\.)*"//g' |
        grep -oE '\b[A-Za-z_][A-Za-z0-9_]*\b' | sort -u | comm -12 - "$work"/windows-macros.txt |
        sed "s|^|${file#"$source"/}: a macro of <windows.h> or <mmsystem.h>: |"
done >"$work"/clashes.txt
if [ -s "$work"/clashes.txt ]; then
    failed=$((failed + 1))
    cat "$work"/clashes.txt
fi

echo "${#files[@]} files compiled after <windows.h> and <mmsystem.h>, and their names checked against its macros"
[ "$failed" -eq 0 ]
