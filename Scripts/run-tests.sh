#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: once optimised, once
# under AddressSanitizer and UndefinedBehaviorSanitizer with the fuzz targets.
set -euo pipefail
cd "$(dirname "$0")/.."

Scripts/install-packages.sh
jobs=$(nproc)

Scripts/format.sh --check

Scripts/build.sh release
ctest --test-dir build/release --output-on-failure -j "$jobs"

Scripts/build.sh sanitize
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
ctest --test-dir build/sanitize --output-on-failure -j "$jobs"
