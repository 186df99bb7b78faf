# Sourced by the install tests: the files that installing the program puts under its prefix.
#   installed_files <application id> <package name>
installed_files() {
    local id=$1 package=$2 size
    echo "bin/oscilloscope"
    echo "share/applications/$id.desktop"
    echo "share/metainfo/$id.metainfo.xml"
    for size in 16 22 24 32 48 64 128 256; do echo "share/icons/hicolor/${size}x${size}/apps/$id.png"; done
    echo "share/icons/hicolor/scalable/apps/$id.svg"
    echo "share/man/man1/oscilloscope.1.gz"
    echo "share/doc/$package/README.md"
    echo "share/doc/$package/LICENSE"
}

# Fails with both lists shown when the actual list of files (on standard input) is not the expected one.
same_files() {  # <what> <expected list>
    local actual
    actual=$(sort)
    if [ "$actual" != "$(sort <<<"$2")" ]; then
        echo "$1 differ from the expected files (< expected, > actual):"
        diff <(sort <<<"$2") <(echo "$actual") || true
        return 1
    fi
}
