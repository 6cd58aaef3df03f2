#!/usr/bin/env bash
# Counts, under callgrind, the instructions and the simulated cache misses of one governor tick per
# agent, for the worlds of the tick benchmark: figures that the load of the machine does not change.
#   Bench/Crust/count-tick-misses.sh [-k] [build-dir] [worlds...]   (default build/release, 10 100)
# The caches are a 32 KB first level and a 32 MB last level (LL_BYTES=1048576 makes the last one
# this processor's 1 MB second level: what misses there comes from the third level or memory). The
# benchmark runs three ticks after its set-up; the counts are those of the last, once every
# agent's timer and its neighbour's message are due in each tick. -k keeps the callgrind files
# (in /tmp, named by the world count) and prints the functions with the most last-level read
# misses per agent. The files name every function and line in full: the last tick's file is one
# part of the run, and compressed names would be spelled out only in the parts before it.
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
        --compress-strings=no --compress-pos=no --collect-atstart=no --toggle-collect='Governor::Tick()' \
        --dump-after='Governor::Tick()' \
        --callgrind-out-file="$out/tick-$count" "$bench" --benchmark_filter="BM_GovernorTick/$count\$" \
        --benchmark_min_time=0.000001 --benchmark_repetitions=3 >/dev/null 2>&1
    # One file per tick: tick-N.1 is the set-up's, the highest number the last.
    last="$out/tick-$count.$(find "$out" -name "tick-$count.*" | sed 's/.*\.//' | sort -n | tail -1)"
    by_function=()
    [ "$keep" = 1 ] && by_function=(by-function)
    python3 - "$last" "$count" "${by_function[@]}" <<'PY'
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
if len(sys.argv) > 3:
    # Self costs by function: a cost line after "calls=" is the call's inclusive cost.
    misses, fn, after_call = {}, None, False
    column = events.index("DLmr") + 1
    for line in open(path):
        if line.startswith("fn="):
            fn = line[3:].strip()
        elif line.startswith("calls="):
            after_call = True
        elif line[:1].isdigit():
            if not after_call:
                fields = line.split()
                if len(fields) > column:
                    misses[fn] = misses.get(fn, 0) + int(fields[column])
            after_call = False
    print("  last-level read misses per agent by function:")
    for name, count in sorted(misses.items(), key=lambda item: -item[1])[:15]:
        print("  %6.2f  %s" % (count / agents, name[:100]))
PY
    if [ "$keep" = 1 ]; then
        cp "$last" "/tmp/tick-misses-$count.callgrind"
    fi
done
