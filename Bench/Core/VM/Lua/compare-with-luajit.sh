#!/usr/bin/env bash
# Times every benchmark script with the sprock tool and with LuaJIT's interpreter (Debian's
# luajit with its compiler off, "luajit -joff", the fastest plain Lua interpreter), and prints
# each ratio and their geometric mean (compare-with.sh tells how). The goal is at most 1.0 for
# the geometric mean.
#   Bench/Core/VM/Lua/compare-with-luajit.sh [-i] [build-dir] [runs]   (default build/release, 7)
set -euo pipefail
here=$(dirname "$0")
if [ "${1:-}" = "-i" ]; then
    exec "$here/compare-with.sh" -i "luajit -joff" "${@:2}"
fi
exec "$here/compare-with.sh" "luajit -joff" "$@"
