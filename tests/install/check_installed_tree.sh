#!/usr/bin/env bash
# Installs the build into a staging folder, as a package build does, and checks every installed file: the list
# is exactly the expected one, the icons have their sizes, the desktop entry, the metainfo and the icon agree
# with each other, the manual page renders without a warning, and the documents are the repository's.
#   check_installed_tree.sh <build folder> <source folder> <staging folder> <application id> <package name>
set -euo pipefail
build=$1 source=$2 stage=$3 id=$4 package=$5
source "$(dirname "$0")/expected_files.sh"

rm -rf "$stage"
DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null
usr="$stage/usr"
(cd "$usr" && find . -type f -o -type l | sed 's|^\./||') |
    same_files "installed files" "$(installed_files "$id" "$package")"

[ -x "$usr/bin/oscilloscope" ] || { echo "bin/oscilloscope is not executable"; exit 1; }

# Each PNG is as large as the folder it lies in says: width and height are the PNG header's bytes 16..23.
for png in "$usr"/share/icons/hicolor/*x*/apps/"$id.png"; do
    folder=$(basename "$(dirname "$(dirname "$png")")")
    read -r width height < <(od -An -tu1 -j16 -N8 "$png" |
        awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }')
    [ "${width}x${height}" = "$folder" ] || { echo "$png is ${width}x${height}"; exit 1; }
done
cmp "$source/packaging/icon.svg" "$usr/share/icons/hicolor/scalable/apps/$id.svg"

# The desktop entry starts the installed program and shows the installed icon.
desktop="$usr/share/applications/$id.desktop"
exec_command=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
[ -x "$usr/bin/$exec_command" ] || { echo "Exec=$exec_command is not an installed program"; exit 1; }
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ "$icon" = "$id" ] || { echo "Icon=$icon, not the application id $id"; exit 1; }

# AppStream's check of an installed tree: the metainfo, and the desktop entry that it launches.
appstreamcli validate-tree --no-net "$usr"

# The manual page: a valid gzip file that man formats without a warning, under its own name.
manual_page="$usr/share/man/man1/oscilloscope.1.gz"
gzip --test "$manual_page"
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$manual_page" 2>&1 >/dev/null)
[ -z "$warnings" ] || { echo "man warns: $warnings"; exit 1; }
LC_ALL=C.UTF-8 man -l "$manual_page" 2>/dev/null | grep -q "oscilloscope - " ||
    { echo "the manual page has no NAME line for oscilloscope"; exit 1; }

cmp "$source/README.md" "$usr/share/doc/$package/README.md"
cmp "$source/LICENSE" "$usr/share/doc/$package/LICENSE"
echo "the installed tree under $usr is complete"
