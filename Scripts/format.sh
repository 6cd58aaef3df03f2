#!/usr/bin/env bash
# Formats the project's C++ sources with .clang-format; with --check, only reports
# the files that differ and fails if there are any.
set -euo pipefail
cd "$(dirname "$0")/.."

files=$(git ls-files '*.h' '*.cpp')
if [ "${1:-}" = "--check" ]; then
    bad=0
    for file in $files; do
        if ! clang-format --dry-run --Werror "$file" >/dev/null 2>&1; then
            echo "not formatted: $file"
            bad=1
        fi
    done
    exit $bad
fi
clang-format -i $files
