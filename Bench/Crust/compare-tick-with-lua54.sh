#!/usr/bin/env bash
# The governor's tick per agent against the same agents written in plain Lua 5.4 (tick-peer.lua)
# and run by Debian's lua5.4, at 1, 10, 100 and 1,000 worlds of 100 agents, in turns:
#   [CORE=7] [ROUNDS=5] [ENGINE_SECONDS=3] Bench/Crust/compare-tick-with-lua54.sh [BUILD_FOLDER]
# Each round runs, for every size, the engine's benchmark (CrustBench, BM_GovernorTick, one
# repetition of at least ENGINE_SECONDS of ticks) and the peer (one round of ticks: 20 at 1,000
# worlds, after 3 that fill its queues) on the same core, one after the other, the side
# that goes first changing from round to round. Prints per size the median and range of both, in
# microseconds per agent and tick, and the median of their ratios; then how much the time per agent
# grew from 10 to 1,000 worlds within each round, for both. A round's sizes run minutes apart at
# most, so a machine whose memory slows down for a while (this one's does, for minutes, with
# nothing else running) moves both ends of a round's growth together.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build/release}" && pwd)
bench="$build/Bench/Crust/CrustBench"
core=${CORE:-7}
rounds=${ROUNDS:-5}
# At 1,000 worlds a tick takes about 0.3 s: the benchmark's own half second would time two or
# three of them, where the peer times twenty.
engine_seconds=${ENGINE_SECONDS:-3}
sizes=(1 10 100 1000)
command -v lua5.4 >/dev/null || { echo "compare-tick-with-lua54: lua5.4 is not installed" >&2; exit 2; }
[ -x "$bench" ] || { echo "compare-tick-with-lua54: no $bench (build the CrustBench target)" >&2; exit 2; }

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
range() { sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%s-%s", lo, hi }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

engine_time() {
    taskset -c "$core" "$bench" --benchmark_filter="BM_GovernorTick/$1\$" --benchmark_min_time="$engine_seconds" \
        --benchmark_format=json 2>/dev/null |
        python3 -c 'import json,sys; print("%.3f" % (1e6 * json.load(sys.stdin)["benchmarks"][0]["per agent"]))'
}
peer_time() {
    taskset -c "$core" lua5.4 "$here/tick-peer.lua" "$1" "" 1 | sed -n 's/.* \([0-9.]*\) us per agent.*/\1/p'
}

declare -A engine peer
uptime
for ((round = 0; round < rounds; round++)); do
    for worlds in "${sizes[@]}"; do
        if ((round % 2 == 0)); then
            e=$(engine_time "$worlds")
            p=$(peer_time "$worlds")
        else
            p=$(peer_time "$worlds")
            e=$(engine_time "$worlds")
        fi
        engine[$worlds,$round]=$e
        peer[$worlds,$round]=$p
    done
done
for worlds in "${sizes[@]}"; do
    e=()
    p=()
    r=()
    for ((round = 0; round < rounds; round++)); do
        e+=("${engine[$worlds,$round]}")
        p+=("${peer[$worlds,$round]}")
        r+=("$(ratio "${engine[$worlds,$round]}" "${peer[$worlds,$round]}")")
    done
    printf '%4d worlds: engine %s us (%s), lua5.4 %s us (%s), engine/lua5.4 %s (%s)\n' "$worlds" \
        "$(printf '%s\n' "${e[@]}" | median)" "$(printf '%s\n' "${e[@]}" | range)" \
        "$(printf '%s\n' "${p[@]}" | median)" "$(printf '%s\n' "${p[@]}" | range)" \
        "$(printf '%s\n' "${r[@]}" | median)" "$(printf '%s\n' "${r[@]}" | range)"
done
ge=()
gp=()
gr=()
for ((round = 0; round < rounds; round++)); do
    ge+=("$(ratio "${engine[1000,$round]}" "${engine[10,$round]}")")
    gp+=("$(ratio "${peer[1000,$round]}" "${peer[10,$round]}")")
    gr+=("$(awk -v e1="${engine[10,$round]}" -v e2="${engine[1000,$round]}" -v p1="${peer[10,$round]}" \
        -v p2="${peer[1000,$round]}" 'BEGIN { printf "%.2f", (e2 / e1) / (p2 / p1) }')")
done
printf 'growth from 10 to 1000 worlds in each round: engine %s, lua5.4 %s\n' "${ge[*]}" "${gp[*]}"
printf 'growth, median (range): engine %s (%s), lua5.4 %s (%s)\n' \
    "$(printf '%s\n' "${ge[@]}" | median)" "$(printf '%s\n' "${ge[@]}" | range)" \
    "$(printf '%s\n' "${gp[@]}" | median)" "$(printf '%s\n' "${gp[@]}" | range)"
printf "the engine's growth over lua5.4's in each round: %s; median %s\n" "${gr[*]}" \
    "$(printf '%s\n' "${gr[@]}" | median)"
uptime
