#!/usr/bin/env bash
# Sets every benchmark script beside a peer interpreter (Debian's lua5.1, lua5.4 or LuaJIT's
# interpreter, "luajit -joff"; the scripts keep to what Lua 4.0 and those languages share) and
# prints the ratios and their geometric mean.
#   Bench/Core/VM/Lua/compare-with.sh PEER [build-dir] [runs]      (default build/release, 7)
#   Bench/Core/VM/Lua/compare-with.sh -i PEER [build-dir]          instruction counts instead
# PEER is a command with its options in one word ("luajit -joff"). SCRIPTS names the folder of
# scripts under Bench/Core/VM/Lua (default scripts; heldout holds programs the language core was
# never tuned on). SPROCK names a sprock binary to time instead of the build's (an older build
# kept aside, say).
# Timing: the two tools take turns in every round, each run pinned to one core (CORE, default
# 2), so that both meet the same load. "process" is the median processor time of the whole
# process (start, compile, run, close); "run" that of the script alone (sprock -s for the tool,
# os.clock() around dofile for the peer). "ratio" is sprock's median process time over the
# peer's, "range" the lowest and highest ratio of a single round; "KB" is each one's largest
# resident memory. With -i each tool runs once under callgrind, and the ratio is that of the
# instructions executed by the whole process, which the load of the machine does not change.
set -euo pipefail
cd "$(dirname "$0")/../../../.."
counts=false
if [ "${1:-}" = "-i" ]; then
    counts=true
    shift
fi
peer_name=${1:?usage: compare-with.sh [-i] PEER [build-dir] [runs]}
read -ra peer_command <<<"$peer_name"
build=${2:-build/release}
runs=${3:-7}
if [ -n "${SPROCK:-}" ]; then
    sprock=$(realpath "$SPROCK")
else
    cmake --build "$build" --target sprock >/dev/null
    sprock="$PWD/$build/Tools/Sprock/sprock"
fi
peer=$(command -v "${peer_command[0]}" || true)
if [ -z "$peer" ]; then
    echo "${peer_command[0]} is not installed (Scripts/install-packages.sh installs it)" >&2
    exit 1
fi
peer_command[0]=$peer
cd "Bench/Core/VM/Lua/${SCRIPTS:-scripts}"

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
# Instructions executed by one process.
instructions() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
        awk '/Collected :/ { print $NF }'
}
sprock_run() { "${pin[@]}" "$sprock" -s "$1" 2>&1 >/dev/null | awk '$2 == "s" { print $1 }'; }
peer_run() {
    local chunk="local t = os.clock() dofile('$1') io.stderr:write(string.format('%.3f\\n', os.clock() - t))"
    "${pin[@]}" "${peer_command[@]}" -e "$chunk" 2>&1 >/dev/null
}
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { echo "$1 $2" | awk '{ if ($2 > 0) printf "%.2f", $1 / $2; else print "-" }'; }
ratios=()

if $counts; then
    printf '%-10s %15s %15s %6s\n' script "sprock instr." "$peer_name instr." ratio
    for script in *.lua; do
        mine=$(instructions "$sprock" "$script")
        theirs=$(instructions "${peer_command[@]}" "$script")
        r=$(ratio "$mine" "$theirs")
        ratios+=("$r")
        printf '%-10s %15s %15s %6s\n' "$(basename "$script" .lua)" "$mine" "$theirs" "$r"
    done
else
    printf '%-10s %15s %15s %11s %11s %6s %11s %10s %10s\n' script "sprock process" "$peer_name process" \
        "sprock run" "$peer_name run" ratio range "sprock KB" "$peer_name KB"
    for script in *.lua; do
        log=$(mktemp)
        for _ in $(seq "$runs"); do
            mine=$(measure "$sprock" "$script")
            theirs=$(measure "${peer_command[@]}" "$script")
            echo "mine $mine" >>"$log"
            echo "theirs $theirs" >>"$log"
            echo "round $(ratio "$mine" "$theirs")" >>"$log"
            echo "mine_run $(sprock_run "$script")" >>"$log"
            echo "theirs_run $(peer_run "$script")" >>"$log"
        done
        field() { awk -v k="$1" '$1 == k { print $2 }' "$log"; }
        mine=$(field mine | median)
        theirs=$(field theirs | median)
        r=$(ratio "$mine" "$theirs")
        ratios+=("$r")
        range="$(field round | sort -n | head -1)-$(field round | sort -n | tail -1)"
        printf '%-10s %15s %15s %11s %11s %6s %11s %10s %10s\n' "$(basename "$script" .lua)" "$mine" "$theirs" \
            "$(field mine_run | median)" "$(field theirs_run | median)" "$r" "$range" \
            "$(peak "$sprock" "$script")" "$(peak "${peer_command[@]}" "$script")"
        rm -f "$log"
    done
fi
printf '%s\n' "${ratios[@]}" | awk '$1 != "-" { s += log($1); n++ } END { if (n) printf "geometric mean of the ratios: %.2f over %d scripts\n", exp(s / n), n }'
