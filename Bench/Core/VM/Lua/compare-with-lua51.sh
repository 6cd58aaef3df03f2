#!/usr/bin/env bash
# Times every benchmark script with the sprock tool and with Debian's lua5.1, and prints each
# ratio and their geometric mean (compare-with.sh tells how). The goal is
# at most 0.8 for every script.
#   Bench/Core/VM/Lua/compare-with-lua51.sh [-i] [build-dir] [runs]   (default build/release, 7)
set -euo pipefail
here=$(dirname "$0")
if [ "${1:-}" = "-i" ]; then
    exec "$here/compare-with.sh" -i lua5.1 "${@:2}"
fi
exec "$here/compare-with.sh" lua5.1 "$@"
