#!/usr/bin/env bash
# Configures and builds one of the project's builds.
#   Scripts/build.sh release    optimised build in build/release (tests and benchmarks)
#   Scripts/build.sh sanitize   clang build with AddressSanitizer, UndefinedBehaviorSanitizer
#                               and the fuzz targets, in build/sanitize
set -euo pipefail
cd "$(dirname "$0")/.."

kind=${1:-release}
case "$kind" in
    release)
        cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DWENDAX_BENCH=ON >/dev/null
        cmake --build build/release
        ;;
    sanitize)
        CC=clang CXX=clang++ cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DWENDAX_SANITIZE=ON -DWENDAX_FUZZ=ON -DWENDAX_BENCH=OFF >/dev/null
        cmake --build build/sanitize
        ;;
    *)
        echo "usage: $0 release|sanitize" >&2
        exit 2
        ;;
esac
