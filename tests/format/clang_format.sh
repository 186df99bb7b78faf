#!/usr/bin/env bash
# Every C++ file of the project laid out as .clang-format says: clang-format's dry run over them, failing on the
# first difference and naming the file and the line.
#   clang_format.sh <clang-format> <the project's folder>
set -euo pipefail
formatter=$1 project=$2
cd "$project"
find platform source tests benchmarks -name '*.cpp' -o -name '*.h' | sort | xargs "$formatter" --dry-run --Werror
