#!/usr/bin/env bash
# Runs one folder of Examples/ twice, headless, as run-example.sh runs it, and checks that the
# lines of its trace that hold the pattern are the same in both runs (and that there are some):
#   run-twice.sh BUILD_FOLDER EXAMPLE_FOLDER PATTERN
set -uo pipefail

build=$(cd "$1" && pwd)
example=$(cd "$2" && pwd)
pattern=$3
repo=$(cd "$(dirname "$0")/../.." && pwd)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for run in 1 2; do
    env -u DISPLAY -u WAYLAND_DISPLAY CI=1 HOME="$scratch/$run" XDG_DATA_HOME="$scratch/$run/data" \
        XDG_CONFIG_HOME="$scratch/$run/config" timeout 120 "$repo/Scripts/start-content.sh" "$build" "$example" \
        >"$scratch/output-$run.txt" 2>&1
    status=$?
    if [ "$status" -ne 0 ]; then
        cat "$scratch/output-$run.txt"
        echo "FAILED: run $run ended with $status"
        exit 1
    fi
    grep -F -- "$pattern" "$scratch/output-$run.txt" >"$scratch/lines-$run.txt"
done
cat "$scratch/lines-1.txt"
if [ ! -s "$scratch/lines-1.txt" ]; then
    echo "FAILED: no line of the trace holds: $pattern"
    exit 1
fi
if ! diff "$scratch/lines-1.txt" "$scratch/lines-2.txt"; then
    echo "FAILED: the two runs differ"
    exit 1
fi
