#!/usr/bin/env bash
# Counts, under callgrind, the instructions of one neural step and of one step of its peer, and
# prints their ratio: a figure that the load of the machine does not change. The peer is the
# user's loop (BM_NeuralOverUser: one net, 100 nets, one net built after a world of 100), or
# with -f the flat loop over the engine's neurons (BM_NeuralOverFlat: one net, 100 nets). With
# -c callgrind also simulates the caches and prints each side's first-level data misses and
# misses of a 1 MB second level per step.
#   Bench/Vozeru/Neural/count-instructions.sh [-c] [-f] [build-dir]     (default build/release)
# Both sides are stepped in turn by the benchmark, each step out of line, so each side's count
# is its step function's inclusive cost over its calls.
set -euo pipefail
cd "$(dirname "$0")/../../.."
cache=()
cases=("BM_NeuralOverUser/nets:1/built after:0" "BM_NeuralOverUser/nets:100/built after:0"
    "BM_NeuralOverUser/nets:1/built after:1")
peer=UserSide
while [ $# -gt 0 ]; do
    case "$1" in
    # The last level is this processor's second-level cache (1 MB, 8 ways): a larger third
    # level holds both worlds whole, so what the step pays for is what it reads past the second.
    -c) cache=(--cache-sim=yes --LL=1048576,8,64) ;;
    -f) cases=("BM_NeuralOverFlat/nets:1" "BM_NeuralOverFlat/nets:100") peer=FlatSide ;;
    *) break ;;
    esac
    shift
done
build=${1:-build/release}
cmake --build "$build" --target NeuralBench >/dev/null
bench="$PWD/$build/Bench/Vozeru/Neural/NeuralBench"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for i in "${!cases[@]}"; do
    name=${cases[$i]}
    valgrind --tool=callgrind "${cache[@]}" --callgrind-out-file="$out/$i" "$bench" \
        --benchmark_filter="^$name\$" --benchmark_min_time=0.1 >/dev/null 2>&1
    callgrind_annotate --tree=caller --inclusive=yes "$out/$i" 2>/dev/null | python3 -c '
import re, sys
name, peer = sys.argv[1], sys.argv[2]
events, calls, cost = [], {}, {}
for line in sys.stdin:
    if line.startswith("Events shown:"):
        events = line.split()[2:]
    # "COSTS < ???:(anonymous namespace)::EngineSide::Step() (Nx)": what the side calls
    # (the step itself) costs from there.
    found = re.search(r"<.*(EngineSide|%s)::Step.*\((\d+)x\)" % peer, line)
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
label = "user" if peer == "UserSide" else "flat"
for side, who in (("EngineSide", "neural"), (peer, label)):
    print("%s %-6s %d steps: " % (name, who, calls[side]) +
          " ".join("%s=%.0f" % (e, per[side][events.index(e)]) for e in shown))
print("%s neural/%s " % (name, label) + " ".join(
    "%s %.3f" % (e, per["EngineSide"][events.index(e)] / max(per[peer][events.index(e)], 1))
    for e in shown))
' "$name" "$peer"
done
