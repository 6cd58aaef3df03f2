#!/usr/bin/env bash
# Counts, under callgrind, the instructions of one neural step and of one step of the flat loop
# beside it, for the one-net and the hundred-net world, and prints their ratio: a figure that the
# load of the machine does not change. With -c callgrind also simulates the caches and prints
# each side's first-level data misses and misses of a 1 MB second level per step.
#   Bench/Vozeru/Neural/count-instructions.sh [-c] [build-dir]     (default build/release)
# Both sides are stepped in turn by BM_NeuralOverFlat, each step out of line, so each side's
# count is its step function's inclusive cost over its calls.
set -euo pipefail
cd "$(dirname "$0")/../../.."
cache=()
if [ "${1:-}" = "-c" ]; then
    # The last level is this processor's second-level cache (1 MB, 8 ways): a larger third
    # level holds both worlds whole, so what the step pays for is what it reads past the second.
    cache=(--cache-sim=yes --LL=1048576,8,64)
    shift
fi
build=${1:-build/release}
cmake --build "$build" --target NeuralBench >/dev/null
bench="$PWD/$build/Bench/Vozeru/Neural/NeuralBench"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for nets in 1 100; do
    valgrind --tool=callgrind "${cache[@]}" --callgrind-out-file="$out/$nets" "$bench" \
        --benchmark_filter="BM_NeuralOverFlat/nets:$nets\$" --benchmark_min_time=0.1 >/dev/null 2>&1
    callgrind_annotate --tree=caller --inclusive=yes "$out/$nets" 2>/dev/null | python3 -c '
import re, sys
events, calls, cost = [], {}, {}
for line in sys.stdin:
    if line.startswith("Events shown:"):
        events = line.split()[2:]
    # "COSTS < ???:(anonymous namespace)::EngineSide::Step() (Nx)": what the side calls
    # (the step itself) costs from there.
    found = re.search(r"<.*(EngineSide|FlatSide)::Step.*\((\d+)x\)", line)
    if not found:
        continue
    side = found.group(1)
    # Each event is "COUNT (SHARE%)", "COUNT" or "." for none.
    numbers = [0 if n == "." else int(n.replace(",", ""))
               for n in re.sub(r"\([^)]*\)", " ", line.split("<")[0]).split()]
    calls[side] = calls.get(side, 0) + int(found.group(2))
    cost[side] = [a + b for a, b in zip(cost.get(side, [0] * len(numbers)), numbers)]
per = {side: [c / calls[side] for c in cost[side]] for side in cost}
shown = [e for e in ("Ir", "D1mr", "D1mw", "DLmr", "DLmw") if e in events]
for side, name in (("EngineSide", "neural"), ("FlatSide", "flat")):
    print("nets=%s %-6s %d steps: " % (sys.argv[1], name, calls[side]) +
          " ".join("%s=%.0f" % (e, per[side][events.index(e)]) for e in shown))
print("nets=%s neural/flat instructions %.3f" % (sys.argv[1], per["EngineSide"][0] / per["FlatSide"][0]))
' "$nets"
done
