#!/usr/bin/env bash
# Builds the Debian package with CPack and inspects it: its control fields, the dependencies that
# dpkg-shlibdeps found for the libraries the program links, its files with their owners and modes, and
# lintian's verdict, which must hold no error and no warning.
#   check_debian_package.sh <build folder> <output folder> <application id> <package name> <version>
set -euo pipefail
build=$1 out=$2 id=$3 package=$4 version=$5
source "$(dirname "$0")/expected_files.sh"

rm -rf "$out"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >/dev/null
deb="$out/${package}_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { echo "no package $deb; the folder holds:"; ls "$out"; exit 1; }

field() { dpkg-deb --field "$deb" "$1"; }
expect_field() {  # <field> <extended regular expression>
    grep -Eq "$2" <<<"$(field "$1")" || { echo "$1: '$(field "$1")' does not match '$2'"; exit 1; }
}
expect_field Package "^$package\$"
expect_field Version "^$version\$"
expect_field Architecture "^$(dpkg --print-architecture)\$"
expect_field Maintainer "^[^<]+ <[^@ ]+@[^> ]+>\$"
expect_field Homepage "^https://"
# The libraries the program links, each with the lowest version that has the symbols it uses.
for library in libqt6core6 libqt6gui6 libqt6widgets6 libqt6charts6 libpulse0 \
    libstdc\\+\\+6 libc6; do
    expect_field Depends "(^|, )$library \\(>= [^)]+\\)"
done
echo "Depends: $(field Depends)"

# The package holds the installed tree, its copyright file and changelog, all root's, with the usual modes.
listing=$(dpkg-deb --contents "$deb")
grep -v '/$' <<<"$listing" | awk '{ sub(/^\.\/usr\//, "", $6); print $6 }' |
    same_files "the package's files" "$(installed_files "$id" "$package"
        echo "share/doc/$package/copyright"
        echo "share/doc/$package/changelog.gz")"
bad_owner=$(awk '$2 != "root/root"' <<<"$listing")
[ -z "$bad_owner" ] || { echo "not owned by root:"; echo "$bad_owner"; exit 1; }
bad_mode=$(awk '$6 ~ /\/$/ { if ($1 != "drwxr-xr-x") print; next }
                $6 == "./usr/bin/oscilloscope" { if ($1 != "-rwxr-xr-x") print; next }
                $1 != "-rw-r--r--"' <<<"$listing")
[ -z "$bad_mode" ] || { echo "unusual modes:"; echo "$bad_mode"; exit 1; }

findings=$(lintian --display-info "$deb" 2>&1 | grep -v "^running with root privileges" || true)
echo "lintian:"; echo "${findings:-(nothing)}"
if grep -Eq "^[EW]: " <<<"$findings"; then echo "lintian reports errors or warnings"; exit 1; fi
echo "package $(basename "$deb"): $(stat -c %s "$deb") bytes, installed size $(field Installed-Size) KiB"
