#!/usr/bin/env bash
# Times every benchmark script with the sprock tool and, where installed, with Debian's
# lua5.1 as a peer (the scripts keep to what both languages share). Each figure is the
# best of several runs, which is what survives other work on the machine.
#   Bench/Core/VM/Lua/compare-with-lua51.sh [build-dir] [runs]   (default build/release, 5)
# "process" is the whole process (start, compile, run, close); "run" is the script alone:
# sprock -s for the tool, os.clock() around dofile for lua5.1.
set -euo pipefail
cd "$(dirname "$0")/../../../.."
build=${1:-build/release}
runs=${2:-5}
cmake --build "$build" --target sprock >/dev/null
sprock="$PWD/$build/Tools/Sprock/sprock"
peer=$(command -v lua5.1 || true)
cd Bench/Core/VM/Lua/scripts

best() { sort -n | head -1; }
process() {
    for _ in $(seq "$runs"); do
        local start end
        start=$(date +%s.%N)
        "$@" >/dev/null
        end=$(date +%s.%N)
        echo "$start $end" | awk '{ printf "%.3f\n", $2 - $1 }'
    done | best
}
sprock_run() {
    for _ in $(seq "$runs"); do "$sprock" -s "$1" 2>&1 >/dev/null | awk '{ print $1 }'; done | best
}
peer_run() {
    local chunk="local t = os.clock() dofile('$1') io.stderr:write(string.format('%.3f\n', os.clock() - t))"
    for _ in $(seq "$runs"); do "$peer" -e "$chunk" 2>&1 >/dev/null; done | best
}

printf '%-10s %16s %16s %16s %16s\n' script "sprock process" "lua5.1 process" "sprock run" "lua5.1 run"
for script in *.lua; do
    mine=$(process "$sprock" "$script")
    mine_run=$(sprock_run "$script")
    theirs=- theirs_run=-
    if [ -n "$peer" ]; then
        theirs=$(process "$peer" "$script")
        theirs_run=$(peer_run "$script")
    fi
    printf '%-10s %16s %16s %16s %16s\n' "$(basename "$script" .lua)" "$mine" "$theirs" "$mine_run" "$theirs_run"
done
