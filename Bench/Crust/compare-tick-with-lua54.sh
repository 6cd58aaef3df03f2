#!/usr/bin/env bash
# The governor's tick per agent against the same agents written in plain Lua 5.4 (tick-peer.lua)
# and run by Debian's lua5.4, at 1, 10, 100 and 1,000 worlds of 100 agents, in turns:
#   [CORE=7] [ROUNDS=5] Bench/Crust/compare-tick-with-lua54.sh [BUILD_FOLDER]
# Each round runs the engine's benchmark (CrustBench, BM_GovernorTick, one repetition) and the
# peer (one round of ticks) on the same core, one after the other. Prints per size the median
# and range of both, in microseconds per agent and tick, and the median of their ratios.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build/release}" && pwd)
bench="$build/Bench/Crust/CrustBench"
core=${CORE:-7}
rounds=${ROUNDS:-5}
command -v lua5.4 >/dev/null || { echo "compare-tick-with-lua54: lua5.4 is not installed" >&2; exit 2; }
[ -x "$bench" ] || { echo "compare-tick-with-lua54: no $bench (build the CrustBench target)" >&2; exit 2; }

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
range() { sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%s-%s", lo, hi }'; }

uptime
for worlds in 1 10 100 1000; do
    engine=()
    peer=()
    ratios=()
    for ((round = 0; round < rounds; round++)); do
        e=$(taskset -c "$core" "$bench" --benchmark_filter="BM_GovernorTick/$worlds\$" \
            --benchmark_format=json 2>/dev/null |
            python3 -c 'import json,sys; print("%.3f" % (1e6 * json.load(sys.stdin)["benchmarks"][0]["per agent"]))')
        p=$(taskset -c "$core" lua5.4 "$here/tick-peer.lua" "$worlds" "" 1 |
            sed -n 's/.* \([0-9.]*\) us per agent.*/\1/p')
        engine+=("$e")
        peer+=("$p")
        ratios+=("$(awk -v e="$e" -v p="$p" 'BEGIN { printf "%.2f", e / p }')")
    done
    printf '%4d worlds: engine %s us (%s), lua5.4 %s us (%s), engine/lua5.4 %s (%s)\n' "$worlds" \
        "$(printf '%s\n' "${engine[@]}" | median)" "$(printf '%s\n' "${engine[@]}" | range)" \
        "$(printf '%s\n' "${peer[@]}" | median)" "$(printf '%s\n' "${peer[@]}" | range)" \
        "$(printf '%s\n' "${ratios[@]}" | median)" "$(printf '%s\n' "${ratios[@]}" | range)"
done
uptime
