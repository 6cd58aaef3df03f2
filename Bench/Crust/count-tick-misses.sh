#!/usr/bin/env bash
# Counts, under callgrind, the instructions and the simulated cache misses of one governor tick per
# agent, for the worlds of the tick benchmark: figures that the load of the machine does not change.
#   Bench/Crust/count-tick-misses.sh [-k] [build-dir] [worlds...]   (default build/release, 10 100)
# The caches are a 32 KB first level and a 32 MB last level (LL_BYTES=1048576 makes the last one
# this processor's 1 MB second level: what misses there comes from the third level or memory). The
# benchmark runs three ticks after its set-up; the counts are those of the last, once every
# agent's timer and its neighbour's message are due in each tick. -k keeps the callgrind files
# (in /tmp, named by the world count) for callgrind_annotate.
set -euo pipefail
cd "$(dirname "$0")/../.."
keep=0
if [ "${1:-}" = "-k" ]; then
    keep=1
    shift
fi
build=${1:-build/release}
shift || true
worlds=("$@")
[ ${#worlds[@]} -gt 0 ] || worlds=(10 100)
bench="$(realpath "$build")/Bench/Crust/CrustBench"
out=$(mktemp -d)
[ "$keep" = 1 ] || trap 'rm -rf "$out"' EXIT
for count in "${worlds[@]}"; do
    valgrind --tool=callgrind --cache-sim=yes --D1=32768,8,64 --LL="${LL_BYTES:-33554432},16,64" \
        --collect-atstart=no --toggle-collect='Governor::Tick()' --dump-after='Governor::Tick()' \
        --callgrind-out-file="$out/tick-$count" "$bench" --benchmark_filter="BM_GovernorTick/$count\$" \
        --benchmark_min_time=0.000001 --benchmark_repetitions=3 >/dev/null 2>&1
    # One file per tick: tick-N.1 is the set-up's, the highest number the last.
    last="$out/tick-$count.$(find "$out" -name "tick-$count.*" | sed 's/.*\.//' | sort -n | tail -1)"
    python3 - "$last" "$count" <<'PY'
import sys
path, worlds = sys.argv[1], int(sys.argv[2])
events, totals = [], None
for line in open(path):
    if line.startswith("events:"):
        events = line.split()[1:]
    elif line.startswith("summary:") or line.startswith("totals:"):
        totals = [int(n) for n in line.split()[1:]]
agents = worlds * 100
value = dict(zip(events, totals + [0] * (len(events) - len(totals))))
print("worlds=%d agents=%d per agent: instructions %.0f, L1 data misses %.1f, last-level misses %.2f"
      " (reads %.2f, writes %.2f)" % (worlds, agents, value["Ir"] / agents,
      (value["D1mr"] + value["D1mw"]) / agents, (value["DLmr"] + value["DLmw"]) / agents,
      value["DLmr"] / agents, value["DLmw"] / agents))
PY
    if [ "$keep" = 1 ]; then
        cp "$last" "/tmp/tick-misses-$count.callgrind"
    fi
done
