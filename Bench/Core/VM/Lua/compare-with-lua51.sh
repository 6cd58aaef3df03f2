#!/usr/bin/env bash
# Times every benchmark script with the sprock tool and, where installed, with Debian's
# lua5.1 as a peer (the scripts keep to what both languages share). Each figure is the
# best of several runs, which is what survives other work on the machine; the two tools
# take turns in every round, so that both meet the same load.
#   Bench/Core/VM/Lua/compare-with-lua51.sh [build-dir] [runs]   (default build/release, 7)
# "process" is the processor time of the whole process (start, compile, run, close); "run"
# is that of the script alone: sprock -s for the tool, os.clock() around dofile for lua5.1.
# "ratio" is sprock's process time over lua5.1's (the goal is at most 0.8); "KB" is each
# one's largest resident memory. Every run is pinned to one core (CORE, default 2).
set -euo pipefail
cd "$(dirname "$0")/../../../.."
build=${1:-build/release}
runs=${2:-7}
cmake --build "$build" --target sprock >/dev/null
sprock="$PWD/$build/Tools/Sprock/sprock"
peer=$(command -v lua5.1 || true)
cd Bench/Core/VM/Lua/scripts

core=${CORE:-2}
pin=()
if command -v taskset >/dev/null; then pin=(taskset -c "$core"); fi
# Processor time (user and system, in seconds) of one process, spawned without a copy of
# the measuring interpreter, so that only the process itself is counted.
measure() {
    python3 -c '
import os, sys
null = os.open(os.devnull, os.O_WRONLY)
quiet = [(os.POSIX_SPAWN_DUP2, null, 1), (os.POSIX_SPAWN_DUP2, null, 2)]
pid = os.posix_spawnp(sys.argv[1], sys.argv[1:], os.environ, file_actions=quiet)
_, _, usage = os.wait4(pid, 0)
print("%.3f" % (usage.ru_utime + usage.ru_stime))' "${pin[@]}" "$@"
}
# Peak resident memory (KB) of one process.
peak() { /usr/bin/time -f %M "${pin[@]}" "$@" 2>&1 >/dev/null | tail -1; }
sprock_run() { "${pin[@]}" "$sprock" -s "$1" 2>&1 >/dev/null | awk '$2 == "s" { print $1 }'; }
peer_run() {
    local chunk="local t = os.clock() dofile('$1') io.stderr:write(string.format('%.3f\\n', os.clock() - t))"
    "${pin[@]}" "$peer" -e "$chunk" 2>&1 >/dev/null
}
best() { sort -n | head -1; }

printf '%-10s %15s %15s %11s %11s %6s %10s %10s\n' script "sprock process" "lua5.1 process" "sprock run" "lua5.1 run" ratio "sprock KB" "lua5.1 KB"
for script in *.lua; do
    log=$(mktemp)
    for _ in $(seq "$runs"); do
        echo "mine $(measure "$sprock" "$script")" >>"$log"
        echo "mine_run $(sprock_run "$script")" >>"$log"
        if [ -n "$peer" ]; then
            echo "theirs $(measure "$peer" "$script")" >>"$log"
            echo "theirs_run $(peer_run "$script")" >>"$log"
        fi
    done
    field() { awk -v k="$1" -v c="$2" '$1 == k { print $c }' "$log"; }
    mine=$(field mine 2 | best)
    mine_run=$(field mine_run 2 | best)
    mine_peak=$(peak "$sprock" "$script")
    theirs=- theirs_run=- theirs_peak=- ratio=-
    if [ -n "$peer" ]; then
        theirs=$(field theirs 2 | best)
        theirs_run=$(field theirs_run 2 | best)
        theirs_peak=$(peak "$peer" "$script")
        ratio=$(echo "$mine $theirs" | awk '{ if ($2 > 0) printf "%.2f", $1 / $2; else print "-" }')
    fi
    rm -f "$log"
    printf '%-10s %15s %15s %11s %11s %6s %10s %10s\n' "$(basename "$script" .lua)" "$mine" "$theirs" \
        "$mine_run" "$theirs_run" "$ratio" "$mine_peak" "$theirs_peak"
done
