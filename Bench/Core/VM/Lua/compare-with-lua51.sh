#!/usr/bin/env bash
# Times every benchmark script with the sprock tool and, where installed, with Debian's
# lua5.1 as a peer (the scripts keep to what both languages share). Each figure is the
# best of several runs, which is what survives other work on the machine.
#   Bench/Core/VM/Lua/compare-with-lua51.sh [build-dir] [runs]   (default build/release, 5)
# "process" is the whole process (start, compile, run, close); "run" is the script alone:
# sprock -s for the tool, os.clock() around dofile for lua5.1. "ratio" is sprock's process
# time over lua5.1's (the goal is at most 0.8); "peak" is each one's largest resident memory.
# Every run is pinned to one core (CORE, default 2) so that the two meet the same machine.
set -euo pipefail
cd "$(dirname "$0")/../../../.."
build=${1:-build/release}
runs=${2:-5}
cmake --build "$build" --target sprock >/dev/null
sprock="$PWD/$build/Tools/Sprock/sprock"
peer=$(command -v lua5.1 || true)
cd Bench/Core/VM/Lua/scripts

core=${CORE:-2}
pin=()
if command -v taskset >/dev/null; then pin=(taskset -c "$core"); fi
best() { sort -n | head -1; }
peak() { /usr/bin/time -f %M "${pin[@]}" "$@" 2>&1 >/dev/null | tail -1; }
process() {
    for _ in $(seq "$runs"); do
        local start end
        start=$(date +%s.%N)
        "${pin[@]}" "$@" >/dev/null
        end=$(date +%s.%N)
        echo "$start $end" | awk '{ printf "%.3f\n", $2 - $1 }'
    done | best
}
sprock_run() {
    for _ in $(seq "$runs"); do "${pin[@]}" "$sprock" -s "$1" 2>&1 >/dev/null | awk '$2 == "s" { print $1 }'; done | best
}
peer_run() {
    local chunk="local t = os.clock() dofile('$1') io.stderr:write(string.format('%.3f\n', os.clock() - t))"
    for _ in $(seq "$runs"); do "${pin[@]}" "$peer" -e "$chunk" 2>&1 >/dev/null; done | best
}

printf '%-10s %15s %15s %11s %11s %6s %10s %10s\n' script "sprock process" "lua5.1 process" "sprock run" "lua5.1 run" ratio "sprock KB" "lua5.1 KB"
for script in *.lua; do
    mine=$(process "$sprock" "$script")
    mine_run=$(sprock_run "$script")
    mine_peak=$(peak "$sprock" "$script")
    theirs=- theirs_run=- theirs_peak=- ratio=-
    if [ -n "$peer" ]; then
        theirs=$(process "$peer" "$script")
        theirs_run=$(peer_run "$script")
        theirs_peak=$(peak "$peer" "$script")
        ratio=$(echo "$mine $theirs" | awk '{ if ($2 > 0) printf "%.2f", $1 / $2; else print "-" }')
    fi
    printf '%-10s %15s %15s %11s %11s %6s %10s %10s\n' "$(basename "$script" .lua)" "$mine" "$theirs" \
        "$mine_run" "$theirs_run" "$ratio" "$mine_peak" "$theirs_peak"
done
