#!/usr/bin/env bash
# Times every benchmark script with the sprock tool and, where installed, with Debian's
# lua5.1 as a peer (the scripts keep to what both languages share).
#   Bench/Core/VM/Lua/compare-with-lua51.sh [build-dir]     (default build/release)
set -euo pipefail
cd "$(dirname "$0")/../../../.."
build=${1:-build/release}
cmake --build "$build" --target sprock >/dev/null
sprock="$build/Tools/Sprock/sprock"
peer=$(command -v lua5.1 || true)
TIMEFORMAT=%R
seconds() { { time "$@" >/dev/null; } 2>&1; }
printf '%-10s %10s %10s\n' script sprock lua5.1
for script in Bench/Core/VM/Lua/scripts/*.lua; do
    mine=$(seconds "$sprock" "$script")
    theirs=-
    [ -n "$peer" ] && theirs=$(seconds "$peer" "$script")
    printf '%-10s %10s %10s\n' "$(basename "$script" .lua)" "$mine" "$theirs"
done
