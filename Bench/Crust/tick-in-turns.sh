#!/usr/bin/env bash
# Two long runs of the governor's tick on one core, taking turns every SLICE seconds (each is
# stopped while the other runs), so that a slow stretch of the machine falls on both alike: an
# engine build against another, or against the same agents in plain Lua 5.4.
#   [CORE=7] [WORLDS=1000] [REPS=20] [SLICE=2] Bench/Crust/tick-in-turns.sh A B
# A and B are each a CrustBench program or "lua5.4". A CrustBench runs REPS repetitions of at
# least three seconds of ticks (BM_GovernorTick at WORLDS worlds of 100 agents); lua5.4 runs
# tick-peer.lua for about as long. Prints each side's us per agent and tick, repetition by
# repetition (round by round for lua5.4), as the run went on.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
core=${CORE:-7}
worlds=${WORLDS:-1000}
reps=${REPS:-20}
slice=${SLICE:-2}
(($# == 2)) || { echo "usage: tick-in-turns.sh A B (each a CrustBench or lua5.4)" >&2; exit 2; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

start() {
    if [ "$1" = lua5.4 ]; then
        command -v lua5.4 >/dev/null || { echo "tick-in-turns: lua5.4 is not installed" >&2; exit 2; }
        # The peer's round is 20 ticks at 1,000 worlds, about as long as 3 s of the engine's.
        taskset -c "$core" lua5.4 "$here/tick-peer.lua" "$worlds" "" "$reps" >"$2" &
    else
        [ -x "$1" ] || { echo "tick-in-turns: no program $1" >&2; exit 2; }
        taskset -c "$core" "$1" --benchmark_filter="BM_GovernorTick/$worlds\$" --benchmark_min_time=3 \
            --benchmark_repetitions="$reps" --benchmark_format=json >"$2" 2>/dev/null &
    fi
    pid=$!
    kill -STOP "$pid"
}
start "$1" "$out/a"
a=$pid
start "$2" "$out/b"
b=$pid
turn=$a
other=$b
while kill -0 "$a" 2>/dev/null && kill -0 "$b" 2>/dev/null; do
    kill -CONT "$turn"
    sleep "$slice"
    kill -STOP "$turn" 2>/dev/null || true
    t=$turn
    turn=$other
    other=$t
done
kill -CONT "$a" "$b" 2>/dev/null || true
wait
for side in a b; do
    python3 - "$out/$side" "$([ $side = a ] && echo "$1" || echo "$2")" <<'PY'
import json, re, sys
text = open(sys.argv[1]).read()
if sys.argv[2] == "lua5.4":
    times = [float(t) for t in re.findall(r"([0-9.]+) us per agent", text)]
else:
    times = [1e6 * b["per agent"] for b in json.loads(text)["benchmarks"] if b.get("run_type") == "iteration"]
print("%s: %s" % (sys.argv[2], " ".join("%.2f" % t for t in times)))
PY
done
