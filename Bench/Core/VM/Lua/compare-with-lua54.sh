#!/usr/bin/env bash
# Times every benchmark script with the sprock tool and with Debian's lua5.4, and prints each
# ratio and their geometric mean (compare-with.sh tells how). The goal is
# at most 1.0 for every script and at most 0.8 for the geometric mean; peak memory at most
# 1.5 times lua5.4's for every script, 1.3 times for a large array of numbers.
#   Bench/Core/VM/Lua/compare-with-lua54.sh [-i] [build-dir] [runs]   (default build/release, 7)
set -euo pipefail
here=$(dirname "$0")
if [ "${1:-}" = "-i" ]; then
    exec "$here/compare-with.sh" -i lua5.4 "${@:2}"
fi
exec "$here/compare-with.sh" lua5.4 "$@"
