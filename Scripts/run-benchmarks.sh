#!/usr/bin/env bash
# Builds the optimised benchmarks and runs every one (or those whose name matches $1).
set -euo pipefail
cd "$(dirname "$0")/.."

Scripts/install-packages.sh
Scripts/build.sh release >/dev/null
cmake --build build/release --target wendax_benchmarks >/dev/null
pattern=${1:-}
for bench in $(find build/release/Bench -type f -executable -name '*Bench' | sort); do
    if [ -n "$pattern" ] && [[ "$bench" != *"$pattern"* ]]; then
        continue
    fi
    echo "== $bench"
    "$bench"
done
